/*
 * Checks registry values before a row is posted. CheckField tests one column's text against its
 * pattern or range, and Normalized upper-cases the columns that keep capitals. CheckRow runs the
 * OK checks in a fixed order on the table's edited row and returns the first refusal, with the
 * column to focus. The column checks share Matches and IsIpv4, and CheckRow relies on the
 * registry's name register and the key list for uniqueness.
 */
#include "files/moduleregistryrules.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "files/modulekeylist.h"
#include "files/moduleregistry.h"
#include "model/tables/nameregister.h"

#include <QRegularExpression>

namespace TModuleRegistryRules {

namespace {

bool Matches(const char* _pattern, const QString& _text)
{
    // anchoredPattern requires the whole text to match, so "1234" fails a three-hex-digit pattern
    // instead of matching its first three characters.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromLatin1(_pattern)));
    return expression.match(_text).hasMatch();
}

bool IsIpv4(const QString& _text)
{
    const QStringList parts = _text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (part.isEmpty() || part.size() > 3 || !ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

} // namespace

const TLocalizedText* CheckField(const QString& _field, const QString& _value)
{
    if (_value.isEmpty())
        return nullptr;
    if (_field == u"ICCID" || _field == u"ICCID2")
        return Matches("89[0-9]{17}[0-9Ff]", _value) ? nullptr : &Texts::WrongSimID;
    if (_field == u"QOR_IDENTIFIER")
        return Matches("[0-9A-Fa-f]{3}", _value) ? nullptr : &Texts::WrongModuleIdentifierWarning;
    if (_field == u"ORBITON_IDENTIFIER" || _field == u"MARVIKAPI_IDENTIFIER")
        return Matches("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}", _value) ? nullptr
                                                                     : &Texts::WrongModuleIdentifierWarning;
    if (_field == u"QOR_SERVER_PASSWORD")
        return Matches("([0-9A-Z]{4}-){4}[0-9A-Z]{4}", _value.toUpper()) ? nullptr
                                                                         : &Texts::WrongServerPassword;
    if (_field == u"DIRECT_IP_ADDRESS_A" || _field == u"DIRECT_IP_ADDRESS_B")
        return IsIpv4(_value) ? nullptr : &Texts::WrongModuleIp;
    if (_field.endsWith(QStringLiteral("_PORT"))) {
        bool ok = false;
        // Both the length cap and the range apply: "65536" and "-1" fail, while "0" passes.
        const int port = _value.toInt(&ok);
        return ok && _value.size() <= 5 && port >= 0 && port <= 65535 ? nullptr : &Texts::WrongPort;
    }
    return nullptr;
}

QString Normalized(const QString& _field, const QString& _value)
{
    if (_field == u"QOR_IDENTIFIER" || _field == u"ORBITON_IDENTIFIER" || _field == u"MARVIKAPI_IDENTIFIER"
        || _field == u"QOR_SERVER_PASSWORD")
        return _value.toUpper();
    return _value;
}

std::optional<TRefusal> CheckRow(const TModuleRegistry& _registry, const TModuleKeyList& _keys,
    bool _modifying, const QString& _clonedName)
{
    const TMemTable& table = _registry.Table();
    const auto text
        = [&table](const char* _field) { return table.FieldValue(QString::fromLatin1(_field)).toString(); };
    const QString name = text("NAME");
    if (name.isEmpty())
        return TRefusal { &Texts::NameIsRequired, QStringLiteral("NAME") };
    // The edited row's id is passed, so its own name and keys do not count as taken.
    const qint64 recId = TNameRegister::EditedRecId(table);
    // A clone's name must differ from its source's name, even when IsNameUnique would accept it.
    if (name == _clonedName || !_registry.IsNameUnique(name, recId))
        return TRefusal { &Texts::NameIsNotUnique, QStringLiteral("NAME") };
    for (const char* field : { "QOR_IDENTIFIER", "ORBITON_IDENTIFIER" }) {
        const QString value = text(field);
        if (!value.isEmpty() && !_keys.IsFree(value, recId, _modifying))
            return TRefusal { &Texts::IdentifierIsNotUnique, QString::fromLatin1(field) };
    }
    for (const char* field : { "DIRECT_IP_ADDRESS_A", "DIRECT_IP_ADDRESS_B" }) {
        const QString value = text(field);
        if (!value.isEmpty() && !_keys.IsFree(value, recId, _modifying))
            return TRefusal { &Texts::IpAddressIsNotUnique, QString::fromLatin1(field) };
    }
    return std::nullopt;
}

} // namespace TModuleRegistryRules
