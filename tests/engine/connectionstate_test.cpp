// The connection's states: which changes the manager accepts, and how soon a
// direct IP link that authenticates gets the module identified.
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/udpmoduleendpoint.h"
#include "support/qtprinters.h"

#include <QHostAddress>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <set>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

TEST(ConnectionState, OnlyTheChangesOfTheConnectionsLifeAreAllowed)
{
    const std::set<std::pair<TConnectionState, TConnectionState>> allowed = {
        { csDisconnected, csConnecting },
        { csDisconnected, csFinalized },
        { csConnecting, csIdentifying },
        { csConnecting, csDisconnecting },
        // No transport for the mode: nothing opened, nothing to close.
        { csConnecting, csDisconnected },
        { csIdentifying, csConnected },
        { csIdentifying, csDisconnecting },
        { csIdentifying, csReconnecting },
        { csConnected, csReconnecting },
        { csConnected, csDisconnecting },
        { csReconnecting, csIdentifying },
        { csReconnecting, csDisconnecting },
        { csDisconnecting, csDisconnected },
    };
    const TConnectionState all[] = { csDisconnected, csConnecting, csIdentifying, csConnected, csReconnecting,
        csDisconnecting, csFinalized };
    // Among the refused: connected without an identification, a connect
    // while the goodbye runs, anything after the end, staying put.
    for (const TConnectionState from : all)
        for (const TConnectionState to : all)
            EXPECT_EQ(ConnectionTransitionAllowed(from, to), allowed.contains({ from, to }))
                << ConnectionStateName(from).toStdString() << " -> " << ConnectionStateName(to).toStdString();
}

// The module's side of the link on a thread of its own, as the simulator
// program would run it in its own process.
class TModuleThread
{
public:
    TModuleThread()
    {
        m_Interpreter.State().LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"));
        m_Anchor.moveToThread(&m_Thread);
        m_Thread.start();
        QMetaObject::invokeMethod(
            &m_Anchor,
            [this] {
                m_Endpoint = new TUDPModuleEndpoint(
                    QHostAddress::LocalHost, 0, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
                m_Endpoint->Start();
                m_Endpoint->SetHandler([this](const QByteArray& _request) {
                    return m_Interpreter.Handle(QString::fromUtf8(_request));
                });
                m_Port = m_Endpoint->Port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~TModuleThread()
    {
        QMetaObject::invokeMethod(
            &m_Anchor, [this] { delete m_Endpoint; }, Qt::BlockingQueuedConnection);
        m_Thread.quit();
        m_Thread.wait();
    }
    quint16 Port() const { return m_Port; }

private:
    QThread m_Thread;
    QObject m_Anchor;
    TModuleInterpreter m_Interpreter;
    TUDPModuleEndpoint* m_Endpoint = nullptr;
    quint16 m_Port = 0;
};

TEST(ConnectionStateOverDirectIp, AnAuthenticatedLinkWakesTheManagerAtOnce)
{
    TModuleThread module;
    ASSERT_NE(module.Port(), 0);
    TRemoterEvents events;
    TModuleIdentity identity { events };
    TConnectionManager manager(&identity, &events);
    manager.SetConnectionMode(cmUDP);
    manager.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.Ready(); }, 5000));

    std::optional<Clock::time_point> identifying;
    std::optional<Clock::time_point> connected;
    QObject receiver;
    QObject::connect(
        manager.Notifier(), &TConnectionNotifier::stateChanged, &receiver, [&](TConnectionState _state) {
            if (_state == csIdentifying && !identifying)
                identifying = Clock::now();
            if (_state == csConnected && !connected)
                connected = Clock::now();
        });
    identity.DoBeforeConnect(cmUDP);
    TConnectorConfig config;
    config.Mode = cmUDP;
    config.ModuleIpAddress = QStringLiteral("127.0.0.1");
    config.ModulePort = module.Port();
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(manager.Connect(QString(), config));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.has_value(); }, 10000))
        << "state " << ConnectionStateName(manager.State()).toStdString();
    EXPECT_EQ(manager.IsIdentifiedModuleType(), miYes);

    // Loopback handshake takes milliseconds; a manager that only looked at the
    // link now and then would show here. The bound allows for a loaded machine.
    const auto toIdentifying = std::chrono::duration_cast<std::chrono::milliseconds>(*identifying - asked);
    const auto toConnected = std::chrono::duration_cast<std::chrono::milliseconds>(*connected - asked);
    EXPECT_LT(toIdentifying, std::chrono::seconds(1));
    EXPECT_LT(toConnected, std::chrono::seconds(3));
    std::cout << "[ figures  ] Connect -> link up, identifying: " << toIdentifying.count()
              << " ms; Connect -> connected (sequence done): " << toConnected.count() << " ms\n";

    manager.RequestFinalize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.IsTerminated(); }, 10000));
    EXPECT_TRUE(manager.DoBeforeDestroy());
}

} // namespace
