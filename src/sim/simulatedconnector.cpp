/*
 * Hands what the tool writes to an in-process TSimulatedModule and plays the module's replies back
 * as a transport would, with link faults, silence windows and outages. Write and SendUnasked run
 * on the caller's thread and only queue work under m_Lock. ReadDataFromUnderLayer then runs the
 * queued requests through the module and dispatches the replies that are due. MaintainConnection
 * decides whether the link is up from the module's reachability and the silence, down and up-at
 * times. PassIntervalMs picks the rest before the next pass from the earliest of those times.
 * Close bumps m_Link so work from an earlier link never reaches a later one.
 */
#include "sim/simulatedconnector.h"

#include "core/logger.h"

#include <algorithm>
#include <vector>

TSimulatedConnector::TSimulatedConnector(std::shared_ptr<TSimulatedModule> _module, TConnectorKind _kind)
    : m_Module(std::move(_module))
    , m_Kind(_kind)
{ }

void TSimulatedConnector::Open(const TConnectorConfig& _connectorConfig)
{
    {
        std::lock_guard lock(m_Lock);
        m_LastConfig = _connectorConfig;
        // A negative delay counts as zero; MaintainConnection keeps the link down until m_UpAt, so
        // a delayed module also answers the handshake late.
        m_UpAt = TClock::now() + std::chrono::milliseconds(std::max(m_Faults.ReplyDelayMs, 0));
    }
    ++m_OpenCount;
    // The link comes up on the connector's thread, as a handshake would.
    TConnector::Open(_connectorConfig);
}

void TSimulatedConnector::Close()
{
    // Bumping m_Link makes ReadDataFromUnderLayer discard replies to requests that were taken
    // before this Close, even if the module is still working on them.
    TConnector::Close();
    {
        std::lock_guard lock(m_Lock);
        ++m_Link;
        m_Requests.clear();
        m_Replies.clear();
    }
    // Only a link that was up ends the module's session and reports the change; closing a link
    // that never came up notifies nothing.
    if (m_Connected.load()) {
        // The tool says goodbye: the module forgets the session's rights.
        m_Module->EndSession();
        SetConnected(false);
    }
}

void TSimulatedConnector::Write(uint16_t _index, const QByteArray& _data)
{
    if (!m_Connected.load()) {
        Log(ltError, QStringLiteral("Write (Simulated.Connector)"), QStringLiteral("Not connected."));
        return;
    }
    {
        std::lock_guard lock(m_Lock);
        // Counted before the silence and drop checks, so RequestCount also includes requests that
        // got no answer.
        ++m_RequestCount;
        if (Silent(TClock::now()))
            return;
        // Silenced requests are not counted here, so the drop pattern runs over delivered requests
        // only: with DropEveryNth 3, the 3rd, 6th, 9th, ... of them vanish.
        ++m_DataCount;
        if (m_Faults.DropEveryNth > 0 && m_DataCount % m_Faults.DropEveryNth == 0)
            return;
        // A deep copy: the writer's buffer is not shared with this thread.
        m_Requests.push_back({ m_Link, _index, QByteArray(_data.constData(), _data.size()) });
    }
    WakeLoop();
}

void TSimulatedConnector::SendUnasked(uint16_t _index, const QByteArray& _data)
{
    if (!m_Connected.load())
        return;
    {
        std::lock_guard lock(m_Lock);
        const TClock::time_point now = TClock::now();
        if (Silent(now))
            return;
        // No reply delay is added; an unasked frame is only held back behind the last queued
        // reply, so it never overtakes a delayed answer.
        const TClock::time_point when = m_Replies.empty() ? now : std::max(now, m_Replies.back().When);
        m_Replies.push_back({ when, _index, QByteArray(_data.constData(), _data.size()) });
    }
    WakeLoop();
}

void TSimulatedConnector::SetFaults(const TSimulatedLinkFaults& _faults)
{
    std::lock_guard lock(m_Lock);
    m_Faults = _faults;
    // Restarting the count makes the new drop pattern start from the next request.
    m_DataCount = 0;
}

void TSimulatedConnector::GoSilent(std::chrono::milliseconds _time)
{
    const TClock::time_point now = TClock::now();
    GoSilentBetween(now, now + _time);
}

void TSimulatedConnector::GoSilentBetween(TClock::time_point _from, TClock::time_point _until)
{
    {
        std::lock_guard lock(m_Lock);
        // The window is half-open, [from, until); Silent checks it under the same lock.
        m_SilentFrom = _from;
        m_SilentUntil = _until;
    }
    WakeLoop();
}

void TSimulatedConnector::FailLink(std::chrono::milliseconds _downFor)
{
    {
        std::lock_guard lock(m_Lock);
        // Recorded even while disconnected, so a link that is down also waits until m_DownUntil
        // before MaintainConnection lets it come up.
        m_DownUntil = TClock::now() + _downFor;
    }
    if (!m_Connected.load())
        return;
    SetConnectionFailed(true);
}

TConnectorConfig TSimulatedConnector::LastConfig() const
{
    std::lock_guard lock(m_Lock);
    return m_LastConfig;
}

void TSimulatedConnector::ReadDataFromUnderLayer()
{
    std::deque<TRequest> requests;
    int delayMs = 0;
    {
        std::lock_guard lock(m_Lock);
        // All pending requests are taken in one swap, and the module handles them outside m_Lock,
        // so Write is not blocked while the module works.
        requests.swap(m_Requests);
        delayMs = m_Faults.ReplyDelayMs;
    }
    for (const TRequest& request : requests) {
        // An empty reply queues nothing.
        const QByteArray reply = m_Module->Handle(QString::fromUtf8(request.Data));
        if (reply.isEmpty())
            continue;
        std::lock_guard lock(m_Lock);
        // The link is checked again under the lock because Close may have run while the module was
        // handling this request.
        if (request.Link != m_Link)
            continue;
        TClock::time_point when = TClock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
        // Replies keep their order when the delay was shortened in between.
        if (!m_Replies.empty())
            when = std::max(when, m_Replies.back().When);
        m_Replies.push_back({ when, request.Index, reply });
    }

    std::vector<TReply> due;
    {
        std::lock_guard lock(m_Lock);
        const TClock::time_point now = TClock::now();
        // When never decreases along the queue, because each push takes the max with the back, so
        // the due replies form a prefix taken from the front.
        while (!m_Replies.empty() && m_Replies.front().When <= now) {
            due.push_back(std::move(m_Replies.front()));
            m_Replies.pop_front();
        }
    }
    // Dispatched after the lock is released.
    for (const TReply& reply : due)
        DispatchOnReceiveEvent(reply.Index, reply.Data);
}

void TSimulatedConnector::MaintainConnection()
{
    const TClock::time_point now = TClock::now();
    // Reachable is called on every pass because it is also what ends a restart and starts the
    // module's session over.
    const bool moduleReachable = m_Module->Reachable(now);
    // Once the link is up, only a module away for a restart takes it down; silence and FailLink's
    // down time only keep a closed link from coming up.
    if (m_Connected.load()) {
        // A module going away for a restart takes the link down.
        if (!moduleReachable)
            SetConnectionFailed(true);
        return;
    }
    bool mayComeUp = false;
    {
        std::lock_guard lock(m_Lock);
        mayComeUp = moduleReachable && !Silent(now) && now >= m_DownUntil && now >= m_UpAt;
    }
    if (mayComeUp && IsActive()) {
        // A new session starts without the rights an earlier one was granted.
        m_Module->EndSession();
        SetConnected(true);
    }
}

int TSimulatedConnector::PassIntervalMs() const
{
    const TClock::time_point now = TClock::now();
    TClock::time_point next = m_Module->NextChange();
    {
        std::lock_guard lock(m_Lock);
        if (!m_Replies.empty())
            next = std::min(next, m_Replies.front().When);
        // Silence, down and up-at times only matter while the link is down, so only then do they
        // shorten the rest.
        if (!m_Connected.load()) {
            for (const TClock::time_point until : { m_SilentUntil, m_DownUntil, m_UpAt })
                if (until > now)
                    next = std::min(next, until);
        }
    }
    constexpr int c_LongestRestMs = 1000;
    if (next <= now)
        return 1;
    // The rest is rounded up and kept within 1 to 1000 ms: a change 2.3 ms away gives 3, one 5 s
    // away gives 1000, an overdue one gives 1.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return int(std::clamp<decltype(rest)>(rest, 1, c_LongestRestMs));
}

void TSimulatedConnector::SetConnected(bool _value)
{
    // The flag is stored before the notification, so anything reacting to it reads the new state.
    m_Connected.store(_value);
    NotifyStateChanged();
}

bool TSimulatedConnector::Silent(TClock::time_point _now) const
{
    // With both times at their zero default, now is never before m_SilentUntil, so the module is
    // not silent.
    return m_SilentFrom <= _now && _now < m_SilentUntil;
}
