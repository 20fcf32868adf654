#pragma once

#include "sim/orbitonserverfaults.h"
#include "transports/monitoring/orbitonkeys.h"
#include "transports/monitoring/orbitonpacket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The monitoring server with one module behind it, for the simulator and
// tests. It lives in the thread that creates it and runs on that thread's
// event loop.
//
// What the server does of its own choosing:
// - One tool at a time: a new connection replaces the earlier one.
// - A login (an item REMCON) is answered "STATUS=OK" in a packet whose tag
//   carries a fresh session; any module identifier is linked, "STATUS=OK"
//   followed by "REMDEVICEPRESENT=1".
// - Test reports and module data are acknowledged with "STATUS=OK".
// - The module's command text is cut into lines (CR LF); each line goes to the
//   handler and its answer back in REM packets of 240 bytes, written at once.
// - A packet whose tag does not check is answered "STATUS=CRC ERROR", one
//   before the login or of another session "STATUS=INVALID SESSION", module
//   data before the link "STATUS=INVALID MESSAGE".
class TOrbitonServer : public QObject
{
    Q_OBJECT
public:
    // One request line including its CR LF -> the module's reply bytes.
    using THandler = std::function<QByteArray(const QByteArray& _request)>;

    TOrbitonServer(const QHostAddress& _address, quint16 _port, QObject* _parent = nullptr);
    ~TOrbitonServer() override;

    // Listens; port 0 picks a free one. Fails on malformed agreed values too.
    bool Start(QString* _error = nullptr);
    quint16 Port() const;
    void SetHandler(THandler _handler) { m_Handler = std::move(_handler); }
    void SetFaults(const TOrbitonServerFaults& _faults) { m_Faults = _faults; }
    // Login and link requests seen so far, over all connections.
    int Logins() const { return m_Logins; }
    int LinkRequests() const { return m_LinkRequests; }

Q_SIGNALS:
    void PeerConnected();
    void PeerDisconnected();

private:
    void OnNewConnection();
    void OnReadyRead();
    void Receive(const QString& _packet);
    void ReceiveModuleData(const QByteArray& _bytes);
    void Answer(const QByteArray& _request);
    QByteArray Packet(const QString& _payload);
    void Send(const QByteArray& _bytes);
    void SendNextPiece();

    const QHostAddress m_Address;
    const quint16 m_Port;
    QTcpServer* m_Server = nullptr;
    QPointer<QTcpSocket> m_Peer;
    QTimer* m_PieceTimer = nullptr;
    QList<QByteArray> m_Pieces;
    THandler m_Handler;
    TOrbitonServerFaults m_Faults;
    TOrbitonKeys m_Keys;
    OrbitonPacket::TSplitter m_Splitter { 1024 * 1024 };
    QString m_Session = QString::fromLatin1(OrbitonPacket::c_NoSession);
    uint16_t m_Counter = 0;
    bool m_Linked = false;
    QByteArray m_ModuleInput;
    int m_Logins = 0;
    int m_LinkRequests = 0;
    int m_ModuleRequests = 0;
    int m_Records = 0;
};
