#pragma once

#include "sim/centralserverfaults.h"
#include "sim/cloudserverfaults.h"
#include "sim/moduleinterpreter.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// What the simulator program was asked to do.
struct TSimOptions
{
    QHostAddress Address = QHostAddress(QHostAddress::LocalHost);
    quint16 Port = 6789;
    // Empty: the shipped default scenario.
    QString ScenarioPath;
    QString SaveStatePath;
    // 16 bytes, or empty for a fresh random key at every handshake.
    QByteArray LinkKey;
    int DropEveryNth = 0;
    int ReplyDelayMs = 0;
    int SilentAfterSeconds = 0;
    int SilentForSeconds = 0;
    // How long the module is away while it restarts.
    int RestartSeconds = 8;
    bool Verbose = false;
    // Also serve USB mode on this local socket (the tool's VERIDAN_USB_DEVICE_SOCKET).
    QString UsbSocketPath;
    // Information frames (status and debug) sent per second while a tool is connected over USB; 0: none.
    int FramesPerSecond = 0;
    // Lines the stored debug log holds at start (0: as the scenario has it).
    int DebugLogLines = 0;
    // A reported event every this many seconds (its transmissions change over the next ones); 0: none.
    int EventEverySeconds = 0;
    TInterpreterFaults InterpreterFaults;
    // Play a server of this mode over TCP with the module behind it
    // ("central": beside the direct IP endpoint, on the same port number;
    // "cloud", "monitoring": in its place).
    QString Serve;
    TCentralServerFaults CentralFaults;
    // The cloud service's faults, agreed text and expected module identifier.
    TCloudServerFaults CloudFaults;
    QString CloudAuthText;
    QString CloudDeviceId;
    // The monitoring server's faults (see sim/orbitonserverfaults.h).
    QString ServerFaults;
};

enum TSimOptionsResult : uint8_t { orRun, orHelp, orError };

// _arguments as QCoreApplication::arguments() gives them (program name first).
// orHelp leaves the help text in _message, orError the reason.
TSimOptionsResult ParseSimOptions(const QStringList& _arguments, TSimOptions& _options, QString& _message);

// The shipped default scenario: beside the program under data/sim/, else in
// the source tree; empty when neither exists.
QString FindDefaultScenario(const QString& _programDir, const QString& _sourceDir);
