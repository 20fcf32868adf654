#pragma once

#include "sim/centralserverfaults.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
struct TCentralServerSession;

// The central server with the simulated module behind it, for the simulator
// and tests. It lives in the thread that creates it and runs on that thread's
// event loop.
//
// What it does of its own choosing:
// - Any number of tools may connect; each authenticates with the agreed
//   values (TCentralKeys) and answers a challenge. A wrong value or a wrong
//   answer is refused.
// - Every module identifier is served by the one simulated module; messages
//   to it are joined, their packets split into request lines per channel,
//   and each reply goes back to the tool on the channel of its request.
// - Test reports of an authenticated tool are acknowledged.
class TCentralServer : public QObject
{
    Q_OBJECT
public:
    // Request line (incl. CR LF) -> the module's reply bytes.
    using THandler = std::function<QByteArray(const QByteArray& _request)>;

    TCentralServer(const QHostAddress& _address, quint16 _port, QObject* _parent = nullptr);
    ~TCentralServer() override;

    bool Start(QString* _error = nullptr); // listens; port 0 picks a free port
    quint16 Port() const;
    void SetHandler(THandler _handler);
    void SetFaults(const TCentralServerFaults& _faults);
    // Sends an information frame on channel 10 to every authenticated tool.
    void SendInformation(const QByteArray& _frame);
    // Closes every tool's connection (the server goes down for a moment).
    void DropConnections();
    int AuthenticatedTools() const;
    int TestReports() const { return m_TestReports; }

Q_SIGNALS:
    void PeerConnected();
    void PeerDisconnected();

private:
    void OnNewConnection();
    void OnReadyRead(TCentralServerSession* _session);
    bool OfferBlock(TCentralServerSession& _session, const QByteArray& _block);
    void Authenticate(TCentralServerSession& _session, const QByteArray& _plain);
    void TakeRecord(TCentralServerSession& _session, const QByteArray& _plain);
    void TakeMessage(TCentralServerSession& _session, const QByteArray& _message);
    void SendMessage(TCentralServerSession& _session, uint16_t _index, const QByteArray& _data);
    void SendRecord(TCentralServerSession& _session, const QByteArray& _plain, bool _isData);

    const QHostAddress m_Address;
    const quint16 m_Port;
    QTcpServer* m_Server = nullptr;
    THandler m_Handler;
    TCentralServerFaults m_Faults;
    std::vector<std::unique_ptr<TCentralServerSession>> m_Sessions;
    int m_RecordsToTools = 0;
    int m_LongMessagesToTools = 0;
    int m_TestReports = 0;
};
