// Firmware upload, restart, factory reset and the test report.
#include "sim/moduleinterpreter.h"

#include "common/conversions.h"
#include "common/crc.h"

#include <QRegularExpression>

#include <utility>

namespace {
// The module restarts this long after it has accepted a new firmware.
constexpr int c_FirmwareRestartDelayMs = 2000;
constexpr int c_FactoryResetRestartDelayMs = 5000;
// "IPState:SRTime" is the time of day, in seconds, of the restart; a day has this many.
constexpr int c_SecondsPerDay = 86400;

bool ReadDecimal(const QString& _text, qint64& _value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (!digits.match(_text).hasMatch())
        return false;
    _value = _text.toLongLong();
    return true;
}
// "3.4.17" -> "3.4.18"; a version without a number at its end gets ".1".
QString NextVersion(const QString& _version)
{
    static const QRegularExpression last(QStringLiteral("(\\d+)$"));
    const QRegularExpressionMatch match = last.match(_version);
    if (!match.hasMatch())
        return _version + QStringLiteral(".1");
    return _version.left(match.capturedStart(1)) + QString::number(match.captured(1).toLongLong() + 1);
}
} // namespace

QByteArray TModuleInterpreter::FlashWrite(const QString& _value)
{
    ++m_FirmwareBlocksReceived;
    if (m_Faults.RefuseFirmwareBlock > 0 && m_FirmwareBlocksReceived == m_Faults.RefuseFirmwareBlock
        && !m_FirmwareBlockRefused) {
        m_FirmwareBlockRefused = true;
        return Error();
    }
    const QStringList pieces = _value.split(u'|');
    static const QRegularExpression address(QStringLiteral("^[0-9A-F]{8}$"));
    static const QRegularExpression block(QStringLiteral("^(?:[0-9A-F]{2})+$"));
    static const QRegularExpression checksum(QStringLiteral("^[0-9A-F]{4}$"));
    if (pieces.size() != 3 || !address.match(pieces.at(0)).hasMatch() || !block.match(pieces.at(1)).hasMatch()
        || !checksum.match(pieces.at(2)).hasMatch())
        return Error();
    if (Crc16XmodemOfText(pieces.at(1), true) != pieces.at(2).toUInt(nullptr, 16))
        return Error();
    // Blocks come in order; after a refusal the tool goes back to the start of
    // a page and sends from there again, so an address may repeat but never skip.
    const qint64 offset = pieces.at(0).toLongLong(nullptr, 16);
    if (offset > m_FirmwareImage.size())
        return Error();
    m_FirmwareImage.truncate(offset);
    m_FirmwareImage.append(HexTextToBytes(pieces.at(1)));
    m_FirmwareSizeConfirmed = false;
    return Ok();
}

QByteArray TModuleInterpreter::FlashSize(const QString& _value)
{
    qint64 size = 0;
    if (!ReadDecimal(_value, size) || size == 0 || size != m_FirmwareImage.size())
        return Error();
    m_FirmwareSizeConfirmed = true;
    return Ok();
}

QByteArray TModuleInterpreter::FlashChecksum(const QString& _value)
{
    qint64 checksum = 0;
    if (!m_FirmwareSizeConfirmed || !ReadDecimal(_value, checksum)
        || checksum != Crc16Xmodem(m_FirmwareImage))
        return Error();
    AppendDebugLog(QStringLiteral("Firmware of %1 bytes accepted, checksum %2")
                       .arg(m_FirmwareImage.size())
                       .arg(checksum));
    m_State.Values().insert(QStringLiteral("FLASH:FWSIZ"), QString::number(m_FirmwareImage.size()));
    m_State.Values().insert(QStringLiteral("FLASH:FWCRC"), QString::number(checksum));
    m_InstalledFirmware = m_FirmwareImage;
    m_FirmwareAwaitsRestart = true;
    m_FirmwareImage.clear();
    m_FirmwareSizeConfirmed = false;
    m_FirmwareBlocksReceived = 0;
    m_FirmwareBlockRefused = false;
    RequestRestart(c_FirmwareRestartDelayMs);
    return Ok();
}

void TModuleInterpreter::StartInstalledFirmware()
{
    if (!std::exchange(m_FirmwareAwaitsRestart, false))
        return;
    // The new firmware reports itself as the next version once the module runs it.
    const QString version = NextVersion(m_State.StatusValue(QStringLiteral("FWV")));
    m_State.SetStatusValue(QStringLiteral("FWV"), version);
    AppendDebugLog(QStringLiteral("Firmware %1 started").arg(version));
}

QByteArray TModuleInterpreter::RestartCommand(const QString& _value)
{
    qint64 timeOfDay = 0;
    if (!ReadDecimal(_value, timeOfDay) || timeOfDay > c_SecondsPerDay)
        return Error();
    // 86395 is five seconds before the end of the day: the tool's "restart in 5 s".
    AppendDebugLog(QStringLiteral("Restart requested"));
    RequestRestart(int(c_SecondsPerDay - timeOfDay) * 1000);
    return Ok();
}

QByteArray TModuleInterpreter::FactoryReset(const QString& _value)
{
    if (_value != QLatin1String("1"))
        return Error();
    // Refused while the factory-reset lock is on or a provider fixed the configuration.
    if (m_State.ConfigurationValue(QStringLiteral("DEV:UCFG.LOCK")) == QLatin1String("1")
        || !m_State.FixedConfiguration().isEmpty())
        return Error();
    m_State.FactoryReset();
    AppendDebugLog(QStringLiteral("Factory reset"));
    RequestRestart(c_FactoryResetRestartDelayMs);
    return Ok();
}

QByteArray TModuleInterpreter::TestReport()
{
    // A queued test event and its transmission, as the module reports them.
    QString eventUid;
    const TModuleTable* serviceEvents = m_State.Table(QStringLiteral("SRVEV"));
    const QList<int> tests = serviceEvents->Filter({ { QStringLiteral("etype"), QStringLiteral("TST") },
        { QStringLiteral("ctype"), QStringLiteral("1") } });
    if (!tests.isEmpty())
        eventUid = serviceEvents->Rows().at(tests.first()).Value(QStringLiteral("uid"));
    const QString account
        = (m_State.ConfigurationValue(QStringLiteral("IPC:CFG.UC")) + QStringLiteral("0000")).left(4);

    TModuleTable* queue = m_State.Table(QStringLiteral("EVQM"));
    TModuleRow queued;
    const QString queueUid = NewUid();
    queue->MakeRow(
        { { QStringLiteral("uid"), queueUid },
            { QStringLiteral("tstamp"), QString::number(Now().toSecsSinceEpoch()) },
            { QStringLiteral("ev_tbl"), QStringLiteral("SRVEV") }, { QStringLiteral("ev_uid"), eventUid },
            { QStringLiteral("cid"), account + QStringLiteral("1602 00 000") } },
        queued);
    queue->Append(queued);

    TModuleTable* transmissions = m_State.Table(QStringLiteral("EVENTS"));
    TModuleRow sent;
    transmissions->MakeRow(
        { { QStringLiteral("uid"), NewUid() }, { QStringLiteral("evq_uid"), queueUid },
            { QStringLiteral("m1"), QStringLiteral("*") }, { QStringLiteral("m2"), QStringLiteral("-") },
            { QStringLiteral("m3"), QStringLiteral("-") }, { QStringLiteral("m4"), QStringLiteral("-") } },
        sent);
    transmissions->Append(sent);
    AppendDebugLog(QStringLiteral("Test report queued"));
    return Ok();
}
