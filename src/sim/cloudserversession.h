#pragma once

#include "transports/cloud/cloudframesplitter.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;
class TCloudServer;

// One tool's connection to the simulated cloud service: its login, then its
// requests to the module.
class TCloudServerSession : public QObject
{
    Q_OBJECT
public:
    TCloudServerSession(TCloudServer& _server, QTcpSocket* _socket);
    ~TCloudServerSession() override;

    bool LoggedIn() const { return m_StreamOpen; }
    void Disconnect();

Q_SIGNALS:
    void Ended();

private:
    void OnReadyRead();
    void OnBody(const QByteArray& _body);
    void OnService(const QByteArray& _body);
    void OnModuleRequest(const QByteArray& _text);
    void Send(const QByteArray& _body);
    void SendPieces(const QByteArray& _frame);

    TCloudServer& m_Server;
    QTcpSocket* m_Socket;
    TCloudFrameSplitter m_Splitter;
    QByteArray m_Sid;
    QByteArray m_Seed1;
    QByteArray m_Seed2;
    bool m_DeviceNamed = false;
    bool m_Authenticated = false;
    bool m_StreamOpen = false;
    // Pieces of split messages still to leave, in order.
    QByteArray m_Pending;
    bool m_Draining = false;
};
