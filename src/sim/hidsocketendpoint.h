#pragma once

#include "core/packetrecognizer.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The module's side of USB mode behind a local socket, for the tool's test
// hook (VERIDAN_USB_DEVICE_SOCKET): each report's 64 payload bytes pass as
// they are. One tool at a time; a new connection is a re-plug. It lives in
// the thread that creates it and runs on that thread's event loop.
class THIDSocketEndpoint : public QObject
{
    Q_OBJECT
public:
    // Request line (incl. CR LF) -> reply bytes, sent back on the request's channel.
    using THandler = std::function<QByteArray(const QByteArray& _request)>;

    explicit THIDSocketEndpoint(const QString& _path, QObject* _parent = nullptr);
    ~THIDSocketEndpoint() override;

    bool Start(QString* _error = nullptr);
    void SetHandler(THandler _handler) { m_Handler = std::move(_handler); }
    bool HasPeer() const { return m_Peer != nullptr; }
    // Sends bytes on a channel of their own (the module's information frames); nothing without a peer.
    void SendUnasked(uint16_t _index, const QByteArray& _data);

Q_SIGNALS:
    void PeerConnected();
    void PeerDisconnected();

private:
    void OnNewConnection();
    void OnReadyRead();
    void TakeReport(const QByteArray& _payload);

    const QString m_Path;
    QLocalServer* m_Server = nullptr;
    QLocalSocket* m_Peer = nullptr;
    THandler m_Handler;
    QByteArray m_Input;
    TPacketRecognizer m_Recognizer;
    QMap<uint16_t, QByteArray> m_Lines;
    uint8_t m_Sequence = 1;
};
