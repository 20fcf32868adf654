#pragma once

#include "sim/udpmodulefaults.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QUdpSocket;

// The module's side of the direct IP link, for the simulator and tests. It
// lives in the thread that creates it and runs on that thread's event loop.
//
// What the module does of its own choosing:
// - The link key is the one given; an empty key means a fresh random key for
//   every handshake. Any other size than 16 bytes makes Start fail.
// - One tool at a time: an authentication request from anywhere is answered and
//   its sender becomes the peer, replacing an earlier one. Data and disconnect
//   notices are taken only from the peer's address and port.
// - Every accepted data datagram is answered with exactly one reply datagram
//   (more only when the reply is too long for one), whose payload is the
//   handler's answer; without a handler, or when it answers nothing, the reply
//   is empty. So a keep-alive is always answered.
// - A datagram that does not decipher to a whole payload is dropped unanswered.
class TUDPModuleEndpoint : public QObject
{
    Q_OBJECT
public:
    // Request payload (one command line incl. CR LF) -> reply payload bytes to send back.
    using THandler = std::function<QByteArray(const QByteArray& _request)>;

    TUDPModuleEndpoint(
        const QHostAddress& _address, quint16 _port, const QByteArray& _linkKey, QObject* _parent = nullptr);
    ~TUDPModuleEndpoint() override;

    bool Start(QString* _error = nullptr); // binds; port 0 picks a free port
    quint16 Port() const;
    void SetHandler(THandler _handler);
    void SetFaults(const TUDPModuleFaults& _faults);
    bool HasPeer() const; // a tool is authenticated

Q_SIGNALS:
    void PeerConnected();
    void PeerDisconnected(); // disconnect notice received

private:
    void OnReadyRead();
    void Process(const QByteArray& _datagram, const QHostAddress& _sender, quint16 _senderPort);
    void Answer(const QByteArray& _request);
    void Send(const QByteArray& _datagram, const QHostAddress& _to, quint16 _port);
    bool IsPeer(const QHostAddress& _sender, quint16 _senderPort) const;

    const QHostAddress m_Address;
    const quint16 m_Port;
    const QByteArray m_LinkKey;
    QUdpSocket* m_Socket = nullptr;
    THandler m_Handler;
    TUDPModuleFaults m_Faults;
    QDeadlineTimer m_SilentUntil;
    int m_DataCount = 0;
    bool m_HasPeer = false;
    QHostAddress m_PeerAddress;
    quint16 m_PeerPort = 0;
    QByteArray m_SessionKey;
};
