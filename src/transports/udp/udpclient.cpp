/*
 * Runs one module link on its own thread: Execute loops over Pass and then sleeps in poll() on the
 * eventfd and the socket until PollTimeoutMs' next deadline. Open, Close and Write change requests
 * under m_StateCriticalSection, bump m_Generation where needed, and call Wake. Pass takes a
 * snapshot of those requests, rebuilds the link through ApplyGeneration when the generation
 * changed, then receives, sends queued data, authenticates, sends keep-alives and judges failure.
 * Publish writes the outcome back only while the generation still matches. Received payloads
 * travel separately under m_PacketCriticalSection to Read.
 */
#include "transports/udp/udpclient.h"

#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/udp/udpdatagram.h"
#include "transports/udp/udprandom.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

constexpr uint16_t c_DefaultModulePort = 6789;
constexpr int c_RestAfterErrorMs = 100;
const QByteArray c_TestMessage = QByteArrayLiteral("PROP => REM:STATE?\r\n");

qint64 WholeSeconds(std::chrono::steady_clock::duration _elapsed)
{
    return std::chrono::duration_cast<std::chrono::seconds>(_elapsed).count();
}

} // namespace

TUDPClient::TUDPClient(const TUDPClientOptions& _options, TNotify _onReceived, TNotify _onStateChanged)
    : m_Options(_options)
    , m_OnReceived(std::move(_onReceived))
    , m_OnStateChanged(std::move(_onStateChanged))
{
    // The eventfd exists before the thread starts. If it cannot be made, the constructor throws
    // and no thread is ever started.
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        throw std::runtime_error("UDP.Client: eventfd failed: " + std::string(std::strerror(errno)));
    const uint16_t count = m_Options.LocalPortCount ? m_Options.LocalPortCount : 1;
    m_PreferredLocalPort
        = static_cast<uint16_t>(m_Options.LocalPortFirst + QRandomGenerator::system()->bounded(int(count)));
    // Started last, after every member has been set, since Execute reads them at once.
    m_Thread = std::thread([this] { Execute(); });
}

TUDPClient::~TUDPClient()
{
    // Ends the thread before the eventfd is closed, so neither Wake nor poll can use a closed
    // descriptor.
    DoBeforeDestroy();
    if (m_WakeDescriptor >= 0)
        ::close(m_WakeDescriptor);
}

void TUDPClient::Open(const TConnectorConfig& _connectorConfig)
{
    Log(ltInfo, QStringLiteral("Open (UDP.Client)"),
        QStringLiteral("Open ") + _connectorConfig.ModuleIpAddress);
    {
        std::lock_guard lock(m_StateCriticalSection);
        m_ConnectorConfig = _connectorConfig;
        m_Opened = true;
        // Bumped on every Open, even on an already open link. Pass then disconnects the old socket
        // and resolves the new address.
        ++m_Generation;
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    {
        // Payloads of an earlier link are no answer to anything on this one.
        std::lock_guard lock(m_PacketCriticalSection);
        m_PacketBuffer.clear();
    }
    Wake();
}

void TUDPClient::Close()
{
    QString address;
    {
        std::lock_guard lock(m_StateCriticalSection);
        address = m_ConnectorConfig.ModuleIpAddress;
        if (m_Opened) {
            m_Opened = false;
            // Bumped only on a real change, so a second Close does not make the thread rebuild
            // anything.
            ++m_Generation;
        }
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    Log(ltInfo, QStringLiteral("Close (UDP.Client)"), QStringLiteral("Close ") + address);
    Wake();
}

bool TUDPClient::Write(const QByteArray& _data, bool _isValidData)
{
    const QString sender = QStringLiteral("Write (UDP.Client)");
    if (_data.size() > UdpDatagram::c_MaxPayloadSize) {
        Log(ltError, sender, QStringLiteral("Data too long for one datagram. Size = %1").arg(_data.size()));
        return false;
    }
    {
        std::lock_guard lock(m_StateCriticalSection);
        // Checks the published state. The thread checks its own state again in SendData, because
        // the link may be lost after this point.
        if (!m_Opened || !m_Authenticated) {
            Log(ltError, sender, QStringLiteral("No authenticated link."));
            return false;
        }
        m_WriteQueue.push_back({ _data, _isValidData });
    }
    Wake();
    return true;
}

bool TUDPClient::Read(QByteArray& _data)
{
    std::lock_guard lock(m_PacketCriticalSection);
    if (m_PacketBuffer.empty())
        return false;
    _data = std::move(m_PacketBuffer.front());
    m_PacketBuffer.pop_front();
    return true;
}

void TUDPClient::DoBeforeDestroy()
{
    const QString sender = QStringLiteral("DoBeforeDestroy (UDP.Client)");
    // After a join or detach the thread is no longer joinable, so a second call, e.g. the one from
    // the destructor, returns here.
    if (!m_Thread.joinable())
        return;
    Log(ltDebug, sender, QStringLiteral("Do.."));
    // Close comes before m_DoTerminate is set. The final Pass then sees the generation change and
    // sends the disconnect notice before the loop ends.
    Close();
    Log(ltDebug, sender, QStringLiteral("Terminate UDP.Client.."));
    {
        std::lock_guard lock(m_StateCriticalSection);
        m_DoTerminate = true;
    }
    Wake();
    // Called from the client's own thread (e.g. from a callback), a join would wait on itself, so
    // the thread is detached instead.
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
    Log(ltDebug, sender, QStringLiteral("UDP.Client Terminated."));
}

bool TUDPClient::IsAuthenticated() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Authenticated;
}

bool TUDPClient::ConnectionFailed() const
{
    std::lock_guard lock(m_StateCriticalSection);
    // Failure is reported only for an authenticated link; before authentication LinkError carries
    // the reason.
    return m_Opened && m_Authenticated && m_Failed;
}

QString TUDPClient::LinkError() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened ? DetachedCopy(m_LinkError) : QString();
}

void TUDPClient::Wake()
{
    const uint64_t one = 1;
    // A full counter already means a pending wake.
    [[maybe_unused]] const ssize_t written = ::write(m_WakeDescriptor, &one, sizeof one);
}

void TUDPClient::Execute()
{
    const QString sender = QStringLiteral("Execute (UDP.Client)");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    const auto logFailure = [this, &sender](const QString& _message) {
        Log(ltError, sender, _message + QStringLiteral("\r\n"));
        // A fault that repeats must not turn the loop into a busy one.
        m_RestAfterError = true;
    };
    for (;;) {
        // An exception in Pass is logged, and the loop goes on to check for termination and then
        // sleeps.
        try {
            Pass();
        } catch (const std::exception& e) {
            logFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            logFailure(QStringLiteral("Unknown exception"));
        }
        {
            std::lock_guard lock(m_StateCriticalSection);
            // Termination is checked after Pass, so the Pass that applies the final Close has
            // already run.
            if (m_DoTerminate)
                break;
        }
        try {
            int timeoutMs = PollTimeoutMs(TSteadyClock::now());
            // An infinite wait (-1) is left alone; only short finite waits are raised to 100 ms
            // after an error.
            if (m_RestAfterError && timeoutMs >= 0 && timeoutMs < c_RestAfterErrorMs)
                timeoutMs = c_RestAfterErrorMs;
            m_RestAfterError = false;
            pollfd descriptors[2] = { { m_WakeDescriptor, POLLIN, 0 }, { m_Socket, POLLIN, 0 } };
            // The socket is polled only while open; otherwise only the eventfd and the deadline
            // can wake the thread.
            const int count = ::poll(descriptors, m_Socket >= 0 ? 2 : 1, timeoutMs);
            if (count > 0 && (descriptors[0].revents & POLLIN)) {
                uint64_t value = 0;
                // Reading the eventfd resets its counter to zero, so several Wake calls end in a
                // single pass.
                [[maybe_unused]] const ssize_t read = ::read(m_WakeDescriptor, &value, sizeof value);
            }
        } catch (const std::exception& e) {
            logFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            logFailure(QStringLiteral("Unknown exception"));
        }
    }
    CloseSocket();
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    m_Terminated.store(true);
}

void TUDPClient::Pass()
{
    bool opened = false;
    uint64_t generation = 0;
    TConnectorConfig config;
    // Taken out of the queue under the lock and sent without it, so Write never waits on a socket
    // call.
    std::deque<TQueued> writes;
    {
        std::lock_guard lock(m_StateCriticalSection);
        opened = m_Opened && !m_DoTerminate;
        generation = m_Generation;
        if (generation != m_AppliedGeneration)
            config = m_ConnectorConfig;
        writes.swap(m_WriteQueue);
    }
    // The second test catches termination, which clears opened without bumping the generation, so
    // the open link is still torn down.
    if (generation != m_AppliedGeneration || (m_LinkOpened && !opened))
        ApplyGeneration(generation, config, opened);
    if (!m_LinkOpened)
        return;

    // Answers that are already waiting are handled before new requests are sent. An answer clears
    // m_LastDataSent, so the next request starts a fresh timer.
    ReceiveAll();
    for (const TQueued& queued : writes)
        SendData(queued.Data, queued.IsValidData);
    const TSteadyClock::time_point now = TSteadyClock::now();
    if (!m_LinkAuthenticated && (!m_NextTryAuthenticate || now >= *m_NextTryAuthenticate))
        Authenticate(now);
    // One exchange at a time: a keep-alive while a request waits would take
    // the request's answer for its own.
    if (m_LinkAuthenticated && !m_LastTestReportSent && !m_LastDataSent && now >= m_NextTrySendTestMessage)
        SendTestMessage(now);
    EvaluateFailure(TSteadyClock::now());
}

void TUDPClient::ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened)
{
    // The old link's socket gets its disconnect notice before any state is reset.
    if (m_LinkOpened)
        Disconnect();
    m_AppliedGeneration = _generation;
    m_LinkOpened = _opened;
    m_LinkAuthenticated = false;
    m_AuthenticationExpected = false;
    m_FailureLogged = false;
    m_GenerationError.clear();
    m_LastTestReportSent.reset();
    m_LastDataSent.reset();
    // A new link authenticates at once: the period between attempts belongs to
    // one link, and a link given up (a refused password, a failure) must not
    // make the next one wait for the rest of it.
    m_NextTryAuthenticate.reset();
    // A closed link keeps no keep-alive deadline; PollTimeoutMs returns -1 for it anyway.
    if (!_opened)
        return;
    m_NextTrySendTestMessage = TSteadyClock::now() + m_Options.KeepAliveIdle;
    m_ModuleAddress.reset();
    m_ModuleAddressLength = 0;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = _config.ModuleIpAddress.trimmed().toUtf8();
    // A port of 0 stands for the default, c_DefaultModulePort. The port is passed as digits, which
    // is why AI_NUMERICSERV is set.
    const QByteArray port = QByteArray::number(_config.ModulePort ? _config.ModulePort : c_DefaultModulePort);
    m_ModuleEndpoint = QString::fromUtf8(host) + u':' + QString::fromLatin1(port);
    const int result = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (result != 0 || !found) {
        const QString reason = QString::fromLocal8Bit(gai_strerror(result));
        Log(ltError, QStringLiteral("Open (UDP.Client)"),
            QStringLiteral("Unknown module address ") + _config.ModuleIpAddress + QStringLiteral(": ")
                + reason);
        if (found)
            freeaddrinfo(found);
        // m_ModuleAddress stays empty, so Authenticate keeps returning early until the next Open
        // resolves the address again.
        SetLinkError(Tr(Texts::LinkHostNotFound).arg(QString::fromUtf8(host), reason));
        return;
    }
    sockaddr_storage address {};
    // Only the first address that getaddrinfo returns is used.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    m_ModuleAddressLength = found->ai_addrlen;
    m_ModuleAddress = address;
    freeaddrinfo(found);
}

void TUDPClient::Disconnect()
{
    if (m_Socket < 0)
        return;
    Log(ltDebug, QStringLiteral("Disconnect (UDP.Client)"), QStringLiteral("Disconnect UDP server.."));
    // The notice is built with a fresh random key, since the link key is not needed for it.
    SendOnSocket(UdpDatagram::BuildDisconnectNotice(UdpRandomBytes(UdpDatagram::c_KeySize, 0, 254)));
    CloseSocket();
}

void TUDPClient::Authenticate(TSteadyClock::time_point _now)
{
    // The next attempt time is set first, so a socket that cannot be opened still waits
    // AuthenticationRetry before it is tried again.
    m_NextTryAuthenticate = _now + m_Options.AuthenticationRetry;
    if (!m_ModuleAddress || (m_Socket < 0 && !OpenSocket()))
        return;
    // Every attempt gets a new key, and ParseAuthenticationReply checks the reply against this
    // key.
    m_AuthenticationKey = UdpRandomBytes(UdpDatagram::c_KeySize, 0, UdpDatagram::c_NoiseHighest);
    m_AuthenticationExpected = true;
    Log(ltDebug, QStringLiteral("Authenticate (UDP.Client)"),
        QStringLiteral("Sending authentication request.."));
    SendOnSocket(UdpDatagram::BuildAuthenticationRequest(m_AuthenticationKey));
}

void TUDPClient::SendTestMessage(TSteadyClock::time_point _now)
{
    // While this stamp is set, Pass sends no second keep-alive, and OnUdpRead takes the next
    // datagram as its answer.
    m_LastTestReportSent = _now;
    Log(ltDebug, QStringLiteral("SendTestMessage (UDP.Client)"),
        QStringLiteral("Sending test report message.."));
    // Passing false keeps the keep-alive from setting m_LastDataSent.
    SendData(c_TestMessage, false);
}

void TUDPClient::SendData(const QByteArray& _data, bool _isValidData)
{
    const QString sender = QStringLiteral("Write (UDP.Client)");
    if (!m_LinkAuthenticated || m_Socket < 0) {
        Log(ltError, sender, QStringLiteral("No authenticated link; data dropped."));
        return;
    }
    const UdpDatagram::TDataNoise noise = UdpRandomDataNoise();
    // The payload is logged once, by whoever asked for it to be sent.
    Log(ltDebug, sender, QStringLiteral("Write data. Size = %1").arg(_data.size()));
    // The datagram is enciphered with the link key that the authentication reply delivered.
    const QByteArray datagram = UdpDatagram::BuildData(_data, m_AuthenticationKey, noise);
    if (datagram.isEmpty()) {
        Log(ltError, sender, QStringLiteral("The datagram could not be built."));
        return;
    }
    // The oldest unanswered request sets the time: later ones must not hide
    // that it has waited too long.
    if (_isValidData && !m_LastDataSent)
        m_LastDataSent = TSteadyClock::now();
    SendOnSocket(datagram);
}

void TUDPClient::OnUdpRead(const QByteArray& _datagram)
{
    const QString sender = QStringLiteral("OnUdpRead (UDP.Client)");
    if (!UdpDatagram::HasProtocolSize(_datagram.size())) {
        Log(ltDebug, sender, QStringLiteral("Wrong package received. Size = %1").arg(_datagram.size()));
        return;
    }
    // A keep-alive's answer is recognised only by its size and is never parsed. This is why Pass
    // keeps to one exchange at a time.
    if (m_LinkAuthenticated && m_LastTestReportSent) {
        Log(ltDebug, sender, QStringLiteral("Ping answer package received."));
        m_LastTestReportSent.reset();
        return;
    }
    if (!m_LinkAuthenticated) {
        // Only the answer to our own outstanding request opens the link.
        if (!m_AuthenticationExpected)
            return;
        const std::optional<QByteArray> linkKey
            = UdpDatagram::ParseAuthenticationReply(_datagram, m_AuthenticationKey);
        if (!linkKey)
            return;
        // A request timer left from before authentication must not fail the new link.
        m_LastDataSent.reset();
        // From here on, data is enciphered with the key the module returned, not with the request
        // key.
        m_AuthenticationKey = *linkKey;
        m_AuthenticationExpected = false;
        m_LinkAuthenticated = true;
        // The module answers after all: what stood in the way has passed.
        m_GenerationError.clear();
        Publish(true, false);
        Log(ltDebug, sender, QStringLiteral("Authentication package received."));
        return;
    }
    const std::optional<QByteArray> payload = UdpDatagram::ParseData(_datagram, m_AuthenticationKey);
    if (!payload) {
        Log(ltDebug, sender,
            QStringLiteral("Wrong package received, its length exceeds its data. Size = %1")
                .arg(_datagram.size()));
        return;
    }
    // Any data answer clears the timer of the oldest outstanding request, however many were sent.
    m_LastDataSent.reset();
    {
        std::lock_guard lock(m_PacketCriticalSection);
        // The payload is buffered before the callback, so a Read called from inside the callback
        // finds it.
        m_PacketBuffer.push_back(*payload);
    }
    // The content is logged once, by the reader that takes it.
    Log(ltDebug, sender, QStringLiteral("Data package received. Size = %1").arg(payload->size()));
    if (m_OnReceived)
        m_OnReceived();
}

void TUDPClient::EvaluateFailure(TSteadyClock::time_point _now)
{
    if (!m_LinkAuthenticated)
        return;
    const auto elapsed = [_now](const std::optional<TSteadyClock::time_point>& _stamp) {
        // No stamp counts as zero elapsed, so it can never cause a failure.
        return _stamp ? _now - *_stamp : TSteadyClock::duration::zero();
    };
    const TSteadyClock::duration test = elapsed(m_LastTestReportSent);
    const TSteadyClock::duration data = elapsed(m_LastDataSent);
    // Example: with FailureAfter at 10 s and a request 12 s old, data is 12 s, so the link has
    // timed out.
    const bool timedOut = test >= m_Options.FailureAfter || data >= m_Options.FailureAfter;
    const bool failed = timedOut || !m_GenerationError.isEmpty();
    if (failed && !m_FailureLogged)
        Log(ltWarning, QStringLiteral("GetConnectionFailed (UDP.Client)"),
            timedOut ? QStringLiteral("Connection failed, elasped time is %1s ec (data), %2 sec (test).")
                           .arg(WholeSeconds(data))
                           .arg(WholeSeconds(test))
                     : QStringLiteral("Connection failed: ") + m_GenerationError);
    // Follows the current result, so a failure is logged once, and logged again only after the
    // link recovered and then failed anew.
    m_FailureLogged = failed;
    // Called on every pass; Publish drops it unless something has changed.
    Publish(true, failed);
}

int TUDPClient::PollTimeoutMs(TSteadyClock::time_point _now) const
{
    if (!m_LinkOpened)
        return -1;
    std::optional<TSteadyClock::time_point> deadline;
    const auto consider = [&deadline](TSteadyClock::time_point _when) {
        if (!deadline || _when < *deadline)
            deadline = _when;
    };
    if (!m_LinkAuthenticated) {
        // Before authentication the next attempt is the only deadline; no attempt time yet means
        // now, which gives a timeout of 0.
        consider(m_NextTryAuthenticate.value_or(_now));
    } else {
        // A keep-alive falls due only when no exchange is outstanding, matching the test in Pass.
        if (!m_LastTestReportSent && !m_LastDataSent)
            consider(m_NextTrySendTestMessage);
        // Once a failure is logged, its deadlines are no longer considered; otherwise a past
        // deadline would keep the timeout at 0 and the loop busy.
        if (!m_FailureLogged) {
            if (m_LastTestReportSent)
                consider(*m_LastTestReportSent + m_Options.FailureAfter);
            if (m_LastDataSent)
                consider(*m_LastDataSent + m_Options.FailureAfter);
        }
    }
    if (!deadline)
        return -1;
    if (*deadline <= _now)
        return 0;
    // Rounded up, so the wake never comes before the deadline, e.g. 1.2 ms becomes 2 ms instead of
    // 1. The clamp keeps a far deadline inside poll's int.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - _now).count();
    return wait > INT32_MAX ? INT32_MAX : int(wait);
}

void TUDPClient::Publish(bool _authenticated, bool _failed)
{
    {
        std::lock_guard lock(m_StateCriticalSection);
        // A new Open or Close arrived after the thread applied its generation, so this outcome
        // belongs to a link the owner has already left.
        if (m_Generation != m_AppliedGeneration)
            return;
        // Nothing has changed, so there is no callback. The error takes part in the comparison so
        // that a new reason alone is still published.
        if (m_Authenticated == _authenticated && m_Failed == _failed && m_LinkError == m_GenerationError)
            return;
        m_Authenticated = _authenticated;
        m_Failed = _failed;
        m_LinkError = DetachedCopy(m_GenerationError);
    }
    // Outside the lock: the owner reads the state back from its own thread.
    if (m_OnStateChanged)
        m_OnStateChanged();
}
