#pragma once

#include "sim/modulestate.h"
#include "sim/tablerequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

// Faults the interpreter can be told to make, for tests and demonstrations.
struct TInterpreterFaults
{
    // Property keys and table names answered with ERROR.
    QSet<QString> ErrorKeys;
    // The n-th firmware block received (1-based) is refused once; 0: none.
    int RefuseFirmwareBlock = 0;
    // The n-th table change received (ADD, modify or delete of a configuration table, 1-based)
    // is refused once and changes nothing; 0: none.
    int RefuseTableItem = 0;
    // The status report comes in two parts, joined by "<cntd.>".
    bool SplitStatus = false;
};

// The module side of the command language: one request line in, the reply
// bytes out, with the module's state kept in a TModuleState.
class TModuleInterpreter
{
public:
    // Called when the module has decided to restart after _delayMs (restart
    // command, factory reset, accepted firmware). The program takes the link
    // down for the restart and then calls Restart().
    using TRestartHandler = std::function<void(int _delayMs)>;

    explicit TModuleInterpreter(const TModuleState& _state = TModuleState());

    // One request line including its CR LF; "text\r\nOK\r\n" or "\r\nERROR\r\n".
    QByteArray Handle(const QString& _line);

    TModuleState& State() { return m_State; }
    const TModuleState& State() const { return m_State; }
    void SetFaults(const TInterpreterFaults& _faults) { m_Faults = _faults; }
    void SetRestartHandler(TRestartHandler _handler) { m_RestartHandler = std::move(_handler); }
    void SetClock(std::function<QDateTime()> _clock) { m_Clock = std::move(_clock); }

    // 0 none, 1 administrator, 2 super administrator: granted by a password
    // check of this session.
    int AccessLevel() const { return m_AccessLevel; }
    bool ReportingSwitch(const QString& _table, const QString& _kind) const;
    // The tool's session ends (it said goodbye, or another tool took over):
    // its rights and event-reporting switches go.
    void EndSession();
    // The module is back from a restart: the session starts over.
    void Restart();

    // The image of the last firmware the module accepted (empty until one is).
    const QByteArray& InstalledFirmware() const { return m_InstalledFirmware; }

    // Adds lines to the stored debug log (a scenario with a long log).
    void FillDebugLog(int _lines);

    static QByteArray Ok(const QString& _text = QString());
    static QByteArray Error();

private:
    QByteArray HandleProperty(const QString& _request);
    QByteArray ReadProperty(const QString& _key);
    QByteArray WriteProperty(const QString& _key, const QString& _value);
    QByteArray CheckPassword(const QString& _level, const QString& _digest);
    QByteArray ChangePassword(const QString& _level, const QString& _digest);
    QByteArray StatusReport(bool _secondPart) const;
    QByteArray FixedConfigurationReply() const;
    QByteArray FlashWrite(const QString& _value);
    QByteArray FlashSize(const QString& _value);
    QByteArray FlashChecksum(const QString& _value);
    QByteArray RestartCommand(const QString& _value);
    QByteArray FactoryReset(const QString& _value);
    QByteArray TestReport();

    QByteArray HandleReportingSwitch(const QString& _request);
    QByteArray HandleTable(const QString& _line);
    QByteArray AddRow(TModuleTable& _table, const TTableRequest& _request);
    QByteArray ModifyRows(TModuleTable& _table, const TTableRequest& _request);
    bool TouchesLockedProperty(const QString& _group, const TColumnValues& _values) const;

    void AppendDebugLog(const QString& _text);
    // After a restart: an accepted firmware runs from now on.
    void StartInstalledFirmware();
    void RequestRestart(int _delayMs);
    QString NewUid() const;
    QDateTime Now() const { return m_Clock ? m_Clock() : QDateTime::currentDateTime(); }

    TModuleState m_State;
    TInterpreterFaults m_Faults;
    int m_TableItemsReceived = 0;
    TRestartHandler m_RestartHandler;
    std::function<QDateTime()> m_Clock;

    int m_AccessLevel = 0;
    // "EVQM<00>EVREP_ADD" -> on.
    QMap<QString, bool> m_ReportingSwitches;
    // The firmware image received so far and how far its check has come.
    QByteArray m_FirmwareImage;
    bool m_FirmwareSizeConfirmed = false;
    int m_FirmwareBlocksReceived = 0;
    bool m_FirmwareBlockRefused = false;
    QByteArray m_InstalledFirmware;
    bool m_FirmwareAwaitsRestart = false;
};
