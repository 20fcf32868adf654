/*
 * Builds column rules as closures. Each returns nullopt when a value is accepted, or a localized
 * message naming the value when it is refused.
 */
#include "model/events/eventcolumnrules.h"

#include "common/localizedtexts.h"

namespace EventColumnRules {

TColumnRule OneOf(const QStringList& _allowed)
{
    // _allowed is captured by value, so the rule stays valid after the caller's list is gone.
    return [_allowed](const QString& _value) -> std::optional<QString> {
        if (_allowed.contains(_value))
            return std::nullopt;
        return Tr(Texts::TableValueNotAllowed).arg(_value, _allowed.join(QStringLiteral(", ")));
    };
}

TColumnRule Range(int _min, int _max)
{
    return [_min, _max](const QString& _value) -> std::optional<QString> {
        bool ok = false;
        const int number = _value.toInt(&ok);
        // Non-numeric text fails because ok stays false. For example, "5" under Range(1, 4) is
        // refused with 5, 1 and 4 in the message.
        if (ok && number >= _min && number <= _max)
            return std::nullopt;
        return Tr(Texts::TableValueOutOfRange).arg(_value).arg(_min).arg(_max);
    };
}

TColumnRule Name()
{
    return [](const QString& _value) { return CheckNameCharacters(_value); };
}

} // namespace EventColumnRules
