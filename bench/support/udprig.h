/*
 * Provides both ends of a loopback direct-IP link for the benchmarks. TModuleThread loads a
 * scenario, then builds the UDP module endpoint and a plain UDP echo on its own thread.
 * TEchoClient times raw datagram round trips against that echo. TToolSide opens a UDP connector to
 * a given port and runs jobs through a data worker. The module thread must exist before the other
 * two, since they take their ports from it, and must outlive them.
 */
#pragma once

// Both ends of a direct-IP link on loopback for the benchmarks: the simulated module on a thread of
// its own with a bare UDP echo beside it, and the tool's data worker over the real UDP connector.
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/udpmoduleendpoint.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "transports/udp/udpconnector.h"

#include <QCoreApplication>
#include <QThread>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

inline const QByteArray c_LinkKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
inline const QString c_DefaultScenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// The module side runs on its own thread with its own event loop, as the
// simulator program would in its own process.
struct TModuleThread
{
    explicit TModuleThread(const QByteArray& _scenario = {})
    {
        // An empty argument selects the default scenario file; loaded keeps the result so a
        // benchmark can tell a failed load from a slow one.
        loaded = _scenario.isEmpty() ? interpreter.State().LoadFile(c_DefaultScenario)
                                     : interpreter.State().LoadJson(_scenario);
        // The thread must be running before the blocking call below, because a blocking queued
        // call into a thread with no event loop never returns.
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                endpoint = new TUDPModuleEndpoint(QHostAddress::LocalHost, 0, c_LinkKey);
                endpoint->Start();
                endpoint->SetHandler([this](const QByteArray& _request) {
                    // Atomic because the handler runs on the module thread while the benchmark
                    // thread reads the count.
                    ++requests;
                    return interpreter.Handle(QString::fromUtf8(_request));
                });
                echo = new QUdpSocket;
                // Port 0 lets the system pick a free port, which TEchoClient reads back with
                // localPort().
                echo->bind(QHostAddress::LocalHost, 0);
                QObject::connect(echo, &QUdpSocket::readyRead, echo, [this] {
                    while (echo->hasPendingDatagrams()) {
                        QHostAddress from;
                        quint16 port = 0;
                        // The buffer is sized to the pending datagram, so each datagram is read
                        // whole and echoed unchanged.
                        QByteArray data(int(echo->pendingDatagramSize()), '\0');
                        echo->readDatagram(data.data(), data.size(), &from, &port);
                        echo->writeDatagram(data, from, port);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~TModuleThread()
    {
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                // Both sockets are deleted on the thread that created them and owns them, before
                // that thread stops.
                delete endpoint;
                delete echo;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject anchor;
    TModuleInterpreter interpreter;
    bool loaded = false;
    std::atomic<int> requests { 0 };
    TUDPModuleEndpoint* endpoint = nullptr;
    QUdpSocket* echo = nullptr;
    // Members are initialised in declaration order, so this runs after thread and anchor exist and
    // before the constructor body. The anchor therefore already lives on the module thread when
    // invokeMethod targets it.
    bool moved = [this] {
        anchor.moveToThread(&thread);
        return true;
    }();
};

// A plain socket against the module thread's echo: the floor any request
// over this link pays.
struct TEchoClient
{
    explicit TEchoClient(const TModuleThread& _module)
    {
        to.sin_family = AF_INET;
        to.sin_port = htons(_module.echo->localPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TEchoClient() { close(fd); }
    void RoundTrip()
    {
        sendto(
            fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        // recv blocks until the echo answers and has no timeout; sendto binds the socket on its
        // first use.
        benchmark::DoNotOptimize(recv(fd, reply, sizeof(reply), 0));
    }
    // Mean seconds of one round trip over _count of them.
    double Measure(int _count)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < _count; ++i)
            RoundTrip();
        // For example, 1000 round trips taking 0.05 s in total give 50 microseconds each.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / _count;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    const QByteArray request = QByteArray(48, 'x');
    char reply[2048];
};

struct TToolSide
{
    explicit TToolSide(quint16 _port)
    {
        connector = TConnector::Make<TUDPConnector>();
        context.SetConnector(connector);
        context.SetMode(cmUDP);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        TConnectorConfig config;
        config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        config.ModulePort = _port;
        connector->Open(config);
        // The constructor returns after at most 10 s even without a link, so callers have to check
        // GetIsConnected themselves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!connector->GetIsConnected() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~TToolSide()
    {
        // The worker is stopped before the connector is detached from the context it works
        // through.
        slot->Stop();
        slot.reset();
        context.SetConnector(nullptr);
    }
    bool Read(const QString& _keys)
    {
        TJob job;
        job.JobType = jtRead;
        job.Todo = _keys;
        return Run(job);
    }
    bool Run(const TJob& _job) { return RunJobAndWait(*slot, _job); }
    TFakeConnectionContext context;
    std::shared_ptr<TUDPConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};
