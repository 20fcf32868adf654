#pragma once

#include "sim/cloudserverfaults.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class TCloudServerSession;

// The cloud service with one module behind it, for the simulator and tests. It
// lives in the thread that creates it and runs on that thread's event loop.
//
// What the service does of its own choosing (the tool's side is fixed):
// - Login replies: "SRSID=" + 8 characters; "SRDEVSEED=" + 8 + "," + 8; and
//   "SRSTATUS=0" to the answer and to opening each stream. Refusals are
//   "SRSTATUS=" + 1 (refused), 2 (busy), 3 (already connected), 4 (unknown
//   module), or "SROPENECHO=FAILED" when the module is offline.
// - Every module request ("CM" + text) is acknowledged with "CMOK" and
//   answered with "CM" + the module's reply; pings are echoed.
// - One tool at a time: a tool that logs in takes the module over from an
//   earlier one, whose connection is closed.
// - The device identifier is accepted when it equals the one given, or any
//   when none is given.
class TCloudServer : public QObject
{
    Q_OBJECT
public:
    // Request text (one command line incl. CR LF) -> the module's reply bytes.
    using THandler = std::function<QByteArray(const QByteArray& _request)>;

    TCloudServer(const QHostAddress& _address, quint16 _port, QObject* _parent = nullptr);
    ~TCloudServer() override;

    bool Start(QString* _error = nullptr); // port 0 picks a free port
    quint16 Port() const;
    void SetHandler(THandler _handler) { m_Handler = std::move(_handler); }
    void SetFaults(const TCloudServerFaults& _faults) { m_Faults = _faults; }
    const TCloudServerFaults& Faults() const { return m_Faults; }
    void SetAuthText(const QString& _authText) { m_AuthText = _authText; }
    const QString& AuthText() const { return m_AuthText; }
    void SetDeviceId(const QString& _deviceId) { m_DeviceId = _deviceId; }
    const QString& DeviceId() const { return m_DeviceId; }
    // The module answers nothing for this long (a restart, a lost network).
    void SetModuleSilentFor(int _ms);
    bool ModuleSilent() const { return !m_ModuleSilentUntil.hasExpired(); }
    bool HasPeer() const { return !m_Peer.isNull(); }
    // The service drops the logged-in tool's connection (a restart of the service).
    void DropPeer();
    // Replies given so far, counted for the faults.
    int RepliesGiven() const { return m_Replies; }

    // For the sessions.
    QByteArray Answer(const QByteArray& _request);
    // A module reply is due; false when a fault swallows it.
    bool TakeReply(bool& _closeAfter);
    void LoggedIn(TCloudServerSession* _session);

Q_SIGNALS:
    void PeerConnected();
    void PeerDisconnected();

private:
    void OnNewConnection();

    const QHostAddress m_Address;
    const quint16 m_Port;
    QTcpServer* m_Server = nullptr;
    THandler m_Handler;
    TCloudServerFaults m_Faults;
    QString m_AuthText;
    QString m_DeviceId;
    QDeadlineTimer m_ModuleSilentUntil;
    QPointer<TCloudServerSession> m_Peer;
    int m_Replies = 0;
    bool m_ClosedOnce = false;
};
