/*
 * Checks and converts what the connection page collects: entry validators built on whole-text
 * regular expressions, the password rules and digest, the first missing parameter of a mode, and
 * the transport configuration. BuildConnectorConfig copies each mode's own fields into a
 * TConnectorConfig. For the QOR mode it also packs the group code derived from the server password
 * above the low 12 bits of both identifiers.
 */
#include "ui/connectionparameters.h"

#include "common/localizedtexts.h"
#include "common/md5.h"
#include "model/properties/propertyrules.h"
#include "model/settings/qorgroupcode.h"

#include <QRegularExpression>

namespace {

// The match must cover the whole text. Example: "[0-9A-Fa-f]{3}" accepts "1A2" but rejects "1A2F".
// The expression is compiled again on every call.
bool Matches(const QString& _pattern, const QString& _text)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(_pattern));
    return expression.match(_text).hasMatch();
}

} // namespace

QString ServerPasswordGroupCode(const QString& _serverPassword)
{
    return QorGroupCode(_serverPassword);
}

QString PasswordDigest(const QString& _password)
{
    // Empty maps to a null string, not to the digest of an empty string, so an unset password
    // stays unset.
    return _password.isEmpty() ? QString() : Md5Hex(_password).toUpper();
}

bool IsValidQorIdentifier(const QString& _text)
{
    return Matches(QStringLiteral("[0-9A-Fa-f]{3}"), _text);
}

bool IsValidMacIdentifier(const QString& _text)
{
    return Matches(QStringLiteral("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}"), _text);
}

bool IsValidServerPassword(const QString& _text)
{
    // Five groups of four digits or capital letters, joined by four hyphens, 24 characters in all;
    // any lower-case letter fails.
    return Matches(QStringLiteral("([0-9A-Z]{4}-){4}[0-9A-Z]{4}"), _text);
}

bool IsValidModuleIpAddress(const QString& _text)
{
    return IsValidIpAddress(_text);
}

bool IsPasswordCharacterAllowed(QChar _ch)
{
    // Refuses the listed punctuation and every control character below 0x20; a space (0x20) is
    // allowed.
    static const QString refused = QStringLiteral("~<>=|&$%\",^'");
    return !refused.contains(_ch) && _ch.unicode() >= 0x20;
}

bool IsValidPassword(const QString& _password)
{
    // Length counts UTF-16 code units, so "abc" (3) and "abcdefghi" (9) both fail.
    if (_password.size() < 4 || _password.size() > 8)
        return false;
    for (const QChar ch : _password)
        if (!IsPasswordCharacterAllowed(ch))
            return false;
    return true;
}

const TLocalizedText* MissingConnectionParameter(
    TConnectionMode _mode, const TConnectionParameters& _parameters)
{
    // Fields are checked in the order shown and only the first gap is reported. Ports are never
    // checked, and USB and no mode require nothing, so they yield nullptr.
    switch (_mode) {
    case cmQOR:
        if (_parameters.QorAddress.isEmpty())
            return &Texts::MissingServerAddress;
        if (_parameters.QorGroup.isEmpty())
            return &Texts::MissingQorServerPassword;
        if (_parameters.QorIdentifier.isEmpty())
            return &Texts::MissingModuleIdentifier;
        return nullptr;
    case cmOrbiton:
        if (_parameters.OrbitonAddress.isEmpty())
            return &Texts::MissingReceiverAddress;
        if (_parameters.OrbitonIdentifier.isEmpty())
            return &Texts::MissingModuleIdentifier;
        return nullptr;
    case cmMarvikApi:
        if (_parameters.MarvikApiAddress.isEmpty())
            return &Texts::MissingServerAddress;
        if (_parameters.MarvikApiIdentifier.isEmpty())
            return &Texts::MissingSimIdentifier;
        return nullptr;
    case cmUDP:
        if (_parameters.UdpAddress.isEmpty())
            return &Texts::MissingModuleIpAddress;
        return nullptr;
    case cmUSB:
    case cmNone:
        break;
    }
    return nullptr;
}

TConnectorConfig BuildConnectorConfig(
    TConnectionMode _mode, const TConnectionParameters& _parameters, const std::function<int()>& _random)
{
    TConnectorConfig config;
    config.Mode = _mode;
    switch (_mode) {
    case cmQOR: {
        config.ServerAddress = _parameters.QorAddress;
        config.ServerPort = _parameters.QorPort;
        // toUInt gives 0 when the code is not hexadecimal. Example: the group code "1A2" gives
        // 0x1A2.
        const uint32_t group = ServerPasswordGroupCode(_parameters.QorGroup).toUInt(nullptr, 16);
        if (_parameters.QorMultiRemoter) {
            // The random value is clamped to 1..4095, so 0 becomes 1 and 5000 becomes 4095.
            // Without a generator 1 is used. With a value of 5, the own identifier is 0x11005.
            const uint32_t own = _random ? uint32_t(qBound(1, _random(), 0xFFF)) : 1u;
            config.OwnIdentifier = (0x11u << 12) | own;
        } else {
            // A single tool puts the group above the low 12 bits and 0xFFE in them; group 0x1A2
            // gives 0x1A2FFE.
            config.OwnIdentifier = (group << 12) | 0xFFEu;
        }
        // Only the low 12 bits of the typed identifier are kept. Group 0x1A2 with identifier "0F3"
        // gives 0x1A20F3, and a non-hexadecimal identifier contributes 0.
        config.ModuleIdentifier = (group << 12) | (_parameters.QorIdentifier.toUInt(nullptr, 16) & 0xFFFu);
        break;
    }
    case cmOrbiton:
        config.ServerAddress = _parameters.OrbitonAddress;
        config.ServerPort = _parameters.OrbitonPort;
        config.PartnerIdentifier = QStringLiteral("0000");
        config.ModuleMacAddress = _parameters.OrbitonIdentifier;
        break;
    case cmMarvikApi:
        config.ServerAddress = _parameters.MarvikApiAddress;
        config.ServerPort = _parameters.MarvikApiPort;
        config.SimIdentifier = _parameters.MarvikApiIdentifier;
        break;
    // UDP sets only the module's address and port, leaving the server fields at their defaults.
    case cmUDP:
        config.ModuleIpAddress = _parameters.UdpAddress;
        config.ModulePort = _parameters.UdpPort;
        break;
    // USB and no mode carry nothing beyond the mode itself.
    case cmUSB:
    case cmNone:
        break;
    }
    return config;
}
