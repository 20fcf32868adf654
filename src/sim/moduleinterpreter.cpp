// Dispatch, single properties, passwords, status and the fixed configuration.
#include "sim/moduleinterpreter.h"

#include <QRegularExpression>
#include <QUuid>

namespace {
const QString c_PropPrefix = QStringLiteral("PROP => ");
const QString c_TabPrefix = QStringLiteral("TAB => ");
// Where a split status report is cut: after this many values.
constexpr int c_FirstStatusPart = 22;

// Properties the tool may set that are not configuration rows.
bool IsWritableValue(const QString& _key)
{
    // These keys are stored straight into Values and never pass the configuration lock check.
    static const QSet<QString> keys = { QStringLiteral("SLOG:ENABLED"), QStringLiteral("REM:STATE"),
        QStringLiteral("GSMState:ATLOG"), QStringLiteral("GSMState:ATLOG1") };
    return keys.contains(_key);
}

bool IsDigest(const QString& _text)
{
    // Exactly 32 uppercase hex characters; lowercase digests are refused.
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    return digest.match(_text).hasMatch();
}
} // namespace

TModuleInterpreter::TModuleInterpreter(const TModuleState& _state)
    : m_State(_state)
{ }

QByteArray TModuleInterpreter::Ok(const QString& _text)
{
    return _text.toUtf8() + QByteArrayLiteral("\r\nOK\r\n");
}

QByteArray TModuleInterpreter::Error()
{
    return QByteArrayLiteral("\r\nERROR\r\n");
}

QByteArray TModuleInterpreter::Handle(const QString& _line)
{
    QString line = _line;
    // Trailing CR and LF are stripped. A CR or LF still left inside means more than one line
    // arrived, which is refused.
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty() || line.contains(u'\r') || line.contains(u'\n'))
        return Error();
    // Dispatch order: PROP, then TAB, then any line containing "::" goes to the table parser;
    // everything else is ERROR.
    if (line.startsWith(c_PropPrefix))
        return HandleProperty(line.mid(c_PropPrefix.size()));
    if (line.startsWith(c_TabPrefix))
        return HandleReportingSwitch(line.mid(c_TabPrefix.size()));
    if (line.contains(QLatin1String("::")))
        return HandleTable(line);
    return Error();
}

bool TModuleInterpreter::ReportingSwitch(const QString& _table, const QString& _kind) const
{
    // Uses the same "<00>" key form that HandleReportingSwitch stores; a switch never set reads as
    // off.
    return m_ReportingSwitches.value(_table + QStringLiteral("<00>") + _kind, false);
}

void TModuleInterpreter::EndSession()
{
    // Firmware upload progress is kept here; only Restart clears a partial image.
    m_AccessLevel = 0;
    m_ReportingSwitches.clear();
}

void TModuleInterpreter::Restart()
{
    EndSession();
    m_FirmwareImage.clear();
    m_FirmwareSizeConfirmed = false;
    m_FirmwareBlocksReceived = 0;
    m_FirmwareBlockRefused = false;
    // After a restart, status frames are off until the tool switches them on again.
    // StartInstalledFirmware raises the version only if a firmware was accepted before.
    m_State.Values().insert(QStringLiteral("REM:STATE"), QStringLiteral("0"));
    m_State.SetStatusValue(QStringLiteral("SUTM"), QStringLiteral("0"));
    AppendDebugLog(QStringLiteral("Module started"));
    StartInstalledFirmware();
}

QByteArray TModuleInterpreter::HandleProperty(const QString& _request)
{
    // "KEY?" reads and "KEY=VALUE" writes. Only the first '=' splits, so the value may contain
    // more of them. A missing '=' or one at position 0 is ERROR.
    if (_request.endsWith(u'?')) {
        const QString key = _request.chopped(1);
        if (key.isEmpty() || m_Faults.ErrorKeys.contains(key))
            return Error();
        return ReadProperty(key);
    }
    const qsizetype equals = _request.indexOf(u'=');
    if (equals <= 0)
        return Error();
    const QString key = _request.left(equals);
    if (m_Faults.ErrorKeys.contains(key))
        return Error();
    return WriteProperty(key, _request.mid(equals + 1));
}

QByteArray TModuleInterpreter::ReadProperty(const QString& _key)
{
    if (_key == QLatin1String("REM:STS1"))
        return StatusReport(false);
    if (_key == QLatin1String("REM:STS2"))
        return StatusReport(true);
    if (_key == QLatin1String("MARVIK:FCFF"))
        return Ok(
            _key + (m_State.FixedConfiguration().isEmpty() ? QStringLiteral("=0") : QStringLiteral("=1")));
    if (_key == QLatin1String("MARVIK:FCFG"))
        return FixedConfigurationReply();
    // Password digests are never read back.
    if (_key.startsWith(QLatin1String("PERM:")))
        return Error();
    // Values are looked up before configuration rows, so a key present in both answers from
    // Values.
    const auto value = m_State.Values().constFind(_key);
    if (value != m_State.Values().cend())
        return Ok(_key + u'=' + value.value());
    if (m_State.HasConfigurationKey(_key))
        return Ok(_key + u'=' + m_State.ConfigurationValue(_key));
    return Error();
}

QByteArray TModuleInterpreter::WriteProperty(const QString& _key, const QString& _value)
{
    // mid(5) drops "PERM:", giving "AP1" or "AP2"; for "PERM:APC2", "AP" plus right(1) also gives
    // "AP2".
    if (_key == QLatin1String("PERM:AP1") || _key == QLatin1String("PERM:AP2"))
        return CheckPassword(_key.mid(5), _value);
    if (_key == QLatin1String("PERM:APC1") || _key == QLatin1String("PERM:APC2"))
        return ChangePassword(QStringLiteral("AP") + _key.right(1), _value);
    if (_key == QLatin1String("FLASH:WR"))
        return FlashWrite(_value);
    if (_key == QLatin1String("FLASH:FWSIZ"))
        return FlashSize(_value);
    if (_key == QLatin1String("FLASH:FWCRC"))
        return FlashChecksum(_value);
    if (_key == QLatin1String("IPState:SRTime"))
        return RestartCommand(_value);
    if (_key == QLatin1String("REM:FRESET"))
        return FactoryReset(_value);
    if (_key == QLatin1String("EVP:TESTR"))
        return _value == QLatin1String("1") ? TestReport() : Error();
    if (_key == QLatin1String("EVP:ASTOP")) {
        if (_value != QLatin1String("1"))
            return Error();
        AppendDebugLog(QStringLiteral("Alarm stopped"));
        return Ok();
    }
    if (_key == QLatin1String("REM:STOP")) {
        EndSession();
        return Ok();
    }
    if (_key == QLatin1String("DateTime:NowStr")) {
        if (_value.trimmed().isEmpty())
            return Error();
        m_State.Values().insert(_key, _value);
        m_State.SetStatusValue(QStringLiteral("DTS"), _value);
        AppendDebugLog(QStringLiteral("Clock set to ") + _value);
        return Ok();
    }
    // The fixed keys above are matched first. A configuration row is written only if it exists and
    // is not locked; anything else is ERROR.
    if (IsWritableValue(_key)) {
        m_State.Values().insert(_key, _value);
        return Ok();
    }
    if (m_State.HasConfigurationKey(_key) && !m_State.IsLocked(_key)) {
        m_State.SetConfigurationValue(_key, _value);
        return Ok();
    }
    return Error();
}

QByteArray TModuleInterpreter::CheckPassword(const QString& _level, const QString& _digest)
{
    const QString stored = m_State.PasswordDigest(_level);
    // An empty stored digest never matches, so a level with no password set cannot be entered.
    if (stored.isEmpty() || _digest != stored)
        return Error();
    const int level = _level == QLatin1String("AP2") ? 2 : 1;
    // max keeps the higher level: checking AP1 after AP2 leaves 2.
    m_AccessLevel = std::max(m_AccessLevel, level);
    return Ok();
}

QByteArray TModuleInterpreter::ChangePassword(const QString& _level, const QString& _digest)
{
    // Changing a password takes the rights of its level, granted in this session.
    const int needed = _level == QLatin1String("AP2") ? 2 : 1;
    // Level 2 also satisfies a change of AP1, since 2 >= 1.
    if (m_AccessLevel < needed || !IsDigest(_digest))
        return Error();
    m_State.SetPasswordDigest(_level, _digest);
    AppendDebugLog(QStringLiteral("Password %1 changed").arg(_level));
    return Ok();
}

QByteArray TModuleInterpreter::StatusReport(bool _secondPart) const
{
    const QStringList& keys = TModuleState::StatusKeys();
    auto values = [&](int _from, int _to) {
        QString text;
        // Each value is wrapped in angle brackets, e.g. "<1><0><>" for three values with the last
        // one empty.
        for (int i = _from; i < _to; ++i)
            text += u'<' + m_State.StatusValue(keys.at(i)) + u'>';
        return text;
    };
    const int total = int(keys.size());
    // The second part always runs from index 22 to the end, whether SplitStatus is on or not. With
    // 30 keys, a split STS1 holds values 0–21 followed by "<cntd.>", and STS2 holds 22–29.
    if (_secondPart)
        return Ok(QStringLiteral("REM:STS2=") + values(c_FirstStatusPart, total));
    if (m_Faults.SplitStatus)
        return Ok(QStringLiteral("REM:STS1=") + values(0, c_FirstStatusPart) + QStringLiteral("<cntd.>"));
    return Ok(QStringLiteral("REM:STS1=") + values(0, total));
}

QByteArray TModuleInterpreter::FixedConfigurationReply() const
{
    // After the "=" six characters: the number of locked items.
    const TColumnValues& items = m_State.FixedConfiguration();
    // The count is zero-padded to six decimal digits. Two items A=1 and B=2 give
    // "MARVIK:FCFG=000002A=1$B=2$".
    QString text = QStringLiteral("MARVIK:FCFG=%1").arg(items.size(), 6, 10, QLatin1Char('0'));
    for (const auto& item : items)
        text += item.first + u'=' + item.second + u'$';
    return Ok(text);
}

QByteArray TModuleInterpreter::HandleReportingSwitch(const QString& _request)
{
    static const QRegularExpression form(
        QStringLiteral("^([A-Z]+)<00>(EVREP_ADD|EVREP_CHONE|EVREP_DEL)=([01])$"));
    const QRegularExpressionMatch match = form.match(_request);
    if (!match.hasMatch() || !m_State.Table(match.captured(1))
        || m_Faults.ErrorKeys.contains(match.captured(1)))
        return Error();
    m_ReportingSwitches.insert(match.captured(1) + QStringLiteral("<00>") + match.captured(2),
        match.captured(3) == QLatin1String("1"));
    return Ok();
}

void TModuleInterpreter::AppendDebugLog(const QString& _text)
{
    TModuleTable* log = m_State.Table(QStringLiteral("DEBLOG"));
    TModuleRow row;
    // The timestamp comes from Now(), which uses the injected clock when one is set.
    log->MakeRow({ { QStringLiteral("timestamp"), Now().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")) },
                     { QStringLiteral("text"), _text } },
        row);
    log->Append(row);
}

void TModuleInterpreter::FillDebugLog(int _lines)
{
    for (int i = 1; i <= _lines; ++i)
        AppendDebugLog(QStringLiteral("Log line %1").arg(i));
}

void TModuleInterpreter::RequestRestart(int _delayMs)
{
    // Without a handler, the restart request is dropped and the reply is still OK.
    if (m_RestartHandler)
        m_RestartHandler(_delayMs);
}

QString TModuleInterpreter::NewUid() const
{
    // The first 10 characters of the UUID's 32 hex digits, in uppercase.
    return QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
}
