/*
 * Write records each request and passes it to the responder. The responder's chunks go through
 * Inject into a queue ordered by due time, which a thread started in the constructor drains by
 * calling DispatchOnReceiveEvent. One mutex guards the queue, the request list, the responder and
 * the last config, while the link flags are atomics. DoBeforeDestroy must stop and join that
 * thread before the base teardown runs. The fake connection context only guards its connector
 * pointer with its own lock.
 */
#include "support/scriptedconnector.h"

TScriptedConnector::TScriptedConnector(TConnectorKind _kind)
    : m_Kind(_kind)
{
    // Started in the constructor body, after every member the thread uses, the lock and the queue
    // included, has been built.
    m_Thread = std::thread([this] { Deliver(); });
}

TScriptedConnector::~TScriptedConnector()
{
    DoBeforeDestroy();
}

// m_Stop is set under the lock so the thread cannot miss it between its check and its wait. The
// joinable check lets the destructor call this again after an explicit call.
void TScriptedConnector::DoBeforeDestroy()
{
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Pending.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    TConnector::DoBeforeDestroy();
}

void TScriptedConnector::SetConnected(bool _value)
{
    m_Connected.store(_value);
    NotifyStateChanged();
}

void TScriptedConnector::SetFollowsOpen(bool _value)
{
    m_FollowsOpen.store(_value);
    if (_value)
        SetConnected(false);
}

void TScriptedConnector::SetReachable(bool _value)
{
    m_Reachable.store(_value);
    // The link comes up here only while the link follows Open and the connector is active.
    if (_value && m_FollowsOpen.load() && IsActive())
        SetConnected(true);
}

void TScriptedConnector::FailLink()
{
    m_Connected.store(false);
    SetConnectionFailed(true);
}

void TScriptedConnector::Open(const TConnectorConfig& _connectorConfig)
{
    {
        std::lock_guard lock(m_Lock);
        m_LastConfig = _connectorConfig;
    }
    ++m_OpenCount;
    TConnector::Open(_connectorConfig);
    if (m_FollowsOpen.load() && m_Reachable.load())
        SetConnected(true);
}

void TScriptedConnector::Close()
{
    ++m_CloseCount;
    TConnector::Close();
    if (m_FollowsOpen.load())
        SetConnected(false);
}

TConnectorConfig TScriptedConnector::LastConfig() const
{
    std::lock_guard lock(m_Lock);
    return m_LastConfig;
}

void TScriptedConnector::SetResponder(TResponder _responder)
{
    std::lock_guard lock(m_Lock);
    m_Responder = std::move(_responder);
}

void TScriptedConnector::Write(uint16_t /*_index*/, const QByteArray& _data)
{
    const QString request = QString::fromUtf8(_data);
    // Built from the raw characters, so the list keeps its own copy while the request itself goes
    // to the responder.
    const QString stored(request.constData(), request.size());
    TResponder responder;
    {
        std::lock_guard lock(m_Lock);
        m_Requests.append(stored);
        responder = m_Responder;
    }
    // The responder is called outside the lock because its chunks go through Inject, which takes
    // the lock again.
    if (!responder)
        return;
    for (const TScriptedChunk& chunk : responder(request))
        Inject(chunk);
}

void TScriptedConnector::Inject(const TScriptedChunk& _chunk)
{
    {
        std::lock_guard lock(m_Lock);
        // Example: chunk A with a 100 ms delay, then chunk B with none. B's time is raised to A's,
        // so B is still delivered after A.
        auto when = std::chrono::steady_clock::now() + _chunk.Delay;
        // Chunks keep their order even when a later one has a shorter delay.
        if (!m_Queue.empty() && m_Queue.back().When > when)
            when = m_Queue.back().When;
        m_Queue.push_back({ when, _chunk });
    }
    m_Pending.notify_all();
}

QStringList TScriptedConnector::Requests() const
{
    // Deep copies: the list keeps growing on the worker's thread.
    std::lock_guard lock(m_Lock);
    QStringList copy;
    copy.reserve(m_Requests.size());
    for (const QString& request : m_Requests)
        copy.append(QString(request.constData(), request.size()));
    return copy;
}

int TScriptedConnector::RequestCount() const
{
    std::lock_guard lock(m_Lock);
    return int(m_Requests.size());
}

void TScriptedConnector::ClearRequests()
{
    std::lock_guard lock(m_Lock);
    m_Requests.clear();
}

TScriptedChunk TScriptedConnector::Ok(const QString& _text, std::chrono::milliseconds _delay)
{
    // Ok("X") yields the bytes X\r\nOK\r\n on channel 6.
    return { _text.toUtf8() + "\r\nOK\r\n", _delay, 6 };
}

TScriptedChunk TScriptedConnector::Error(std::chrono::milliseconds _delay)
{
    return { QByteArray("\r\nERROR\r\n"), _delay, 6 };
}

// After every wake the loop checks the stop flag, the queue and the front's time again, because
// Inject or a stop may have changed them.
void TScriptedConnector::Deliver()
{
    std::unique_lock lock(m_Lock);
    while (!m_Stop) {
        if (m_Queue.empty()) {
            m_Pending.wait(lock);
            continue;
        }
        const auto when = m_Queue.front().When;
        if (std::chrono::steady_clock::now() < when) {
            m_Pending.wait_until(lock, when);
            continue;
        }
        TScriptedChunk chunk = m_Queue.front().Chunk;
        m_Queue.pop_front();
        // Unlocked during dispatch so receive handlers can write or inject without deadlock.
        lock.unlock();
        DispatchOnReceiveEvent(chunk.Index, chunk.Bytes);
        lock.lock();
    }
}

std::shared_ptr<TConnector> TFakeConnectionContext::CurrentConnector() const
{
    std::lock_guard lock(m_Lock);
    return m_Connector;
}

void TFakeConnectionContext::SetConnector(std::shared_ptr<TConnector> _connector)
{
    std::lock_guard lock(m_Lock);
    m_Connector = std::move(_connector);
}
