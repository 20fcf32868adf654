/*
 * Turns the declaration list into the ordered defaults a new record receives, and builds and
 * parses receiver-numbered keys. The defaults are collected on first use and kept for the rest of
 * the run.
 */
#include "model/properties/propertycatalogue.h"

#include <algorithm>

namespace {

std::vector<std::pair<QString, QVariant>> CollectDefaults()
{
    std::vector<const TPropertyDeclaration*> declared;
    for (const TPropertyDeclaration& declaration : PropertyDeclarations())
        if (declaration.Default.isValid())
            declared.push_back(&declaration);
    // stable_sort keeps declarations of the same step in field order, so equal steps are set in
    // the order the fields were declared.
    std::stable_sort(declared.begin(), declared.end(),
        [](const TPropertyDeclaration* _left, const TPropertyDeclaration* _right) {
            return _left->DefaultStep < _right->DefaultStep;
        });
    std::vector<std::pair<QString, QVariant>> values;
    for (const TPropertyDeclaration* declaration : declared)
        values.emplace_back(declaration->Key, declaration->Default);
    return values;
}

} // namespace

QString ReceiverKey(int _receiver, const QString& _name)
{
    return QStringLiteral("IPC%1:CFG.%2").arg(_receiver).arg(_name);
}

int ReceiverOfKey(const QString& _key)
{
    // "IPC:CFG.DID" has ':' at index 3, not 4, so the common keys give 0. Only one digit is read,
    // so "IPC12:..." also fails the check at index 4.
    if (_key.size() < 5 || !_key.startsWith(QLatin1String("IPC")) || _key.at(4) != u':')
        return 0;
    const int receiver = _key.at(3).digitValue();
    return receiver >= 1 && receiver <= c_ReceiverCount ? receiver : 0;
}

const std::vector<std::pair<QString, QVariant>>& PropertyDefaults()
{
    static const std::vector<std::pair<QString, QVariant>> defaults = CollectDefaults();
    return defaults;
}
