/*
 * Runs each worker on its own thread and keeps it bound to a TChannel that matches the
 * connection's current connector. Every TSlot enters a process-wide registry under
 * g_SlotRegistryLock, so the static DispatchToChannels and WakeChannels can reach all channels.
 * They copy the shared pointers out under the lock and call the channels outside it, so a channel
 * replaced meanwhile stays alive for the call. m_CriticalSection guards m_Channel and
 * m_ConnectorIdentifier.
 */
#include "core/slot.h"

#include "core/connectioncontext.h"
#include "core/connector.h"
#include "core/logger.h"

#include <algorithm>
#include <vector>

namespace {
std::mutex g_SlotRegistryLock;
std::vector<TSlot*> g_SlotRegistry;
} // namespace

TSlot::TSlot(uint16_t _index, TSplitMode _splitMode, const TConnectionContext* _context)
    : m_Index(_index)
    , m_SplitMode(_splitMode)
    , m_ConnectorIdentifier(QUuid::createUuid())
    , m_Context(_context)
{
    std::lock_guard lock(g_SlotRegistryLock);
    g_SlotRegistry.push_back(this);
}

TSlot::~TSlot()
{
    {
        std::lock_guard lock(g_SlotRegistryLock);
        // Leaving the registry first means no dispatch that starts later can reach this object
        // while it is being torn down.
        g_SlotRegistry.erase(
            std::remove(g_SlotRegistry.begin(), g_SlotRegistry.end(), this), g_SlotRegistry.end());
    }
    Stop();
    std::shared_ptr<TChannel> channel;
    {
        std::lock_guard lock(m_CriticalSection);
        channel = std::move(m_Channel);
    }
    if (channel)
        channel->Terminate();
}

void TSlot::Start()
{
    // A second Start does nothing while the thread is still joinable, even when Execute has
    // already returned.
    if (m_Thread.joinable())
        return;
    m_DoTerminateThread.store(false);
    m_Terminated.store(false);
    m_Thread = std::thread([this] {
        Execute();
        m_Terminated.store(true);
    });
}

void TSlot::Stop()
{
    m_DoTerminateThread.store(true);
    WakeAll();
    if (m_Thread.joinable()) {
        // When Stop runs on the worker thread itself, joining would deadlock, so the thread is
        // detached instead.
        if (m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach();
        else
            m_Thread.join();
    }
}

void TSlot::WakeAll()
{
    if (const std::shared_ptr<TChannel> channel = Channel())
        channel->Wake();
}

std::shared_ptr<TChannel> TSlot::Channel() const
{
    std::lock_guard lock(m_CriticalSection);
    return m_Channel;
}

bool TSlot::BindChannel()
{
    const std::shared_ptr<TConnector> connector = m_Context ? m_Context->CurrentConnector() : nullptr;
    std::shared_ptr<TChannel> old;
    {
        std::lock_guard lock(m_CriticalSection);
        // The channel is kept when it is bound to this same connector, or when there is no
        // connector and the channel has none either.
        if (connector && connector->Identifier() == m_ConnectorIdentifier && m_Channel)
            return false;
        if (!connector && m_Channel && !m_Channel->Connector())
            return false;
        old = std::move(m_Channel);
        m_Channel = std::make_shared<TChannel>(m_Index, m_SplitMode, connector);
        // With no connector, a new random identifier is stored so that any later connector counts
        // as a change.
        m_ConnectorIdentifier = connector ? connector->Identifier() : QUuid::createUuid();
    }
    // Frames pending in the old channel belong to the old link.
    if (old)
        old->Terminate();
    return true;
}

void TSlot::WakeChannels()
{
    std::vector<std::shared_ptr<TChannel>> channels;
    {
        std::lock_guard lock(g_SlotRegistryLock);
        for (TSlot* slot : g_SlotRegistry)
            if (std::shared_ptr<TChannel> channel = slot->Channel())
                channels.push_back(std::move(channel));
    }
    for (const auto& channel : channels)
        channel->Wake();
}

void TSlot::DispatchToChannels(uint16_t _index, const QByteArray& _data)
{
    std::vector<std::shared_ptr<TChannel>> channels;
    {
        std::lock_guard lock(g_SlotRegistryLock);
        channels.reserve(g_SlotRegistry.size());
        for (TSlot* slot : g_SlotRegistry)
            if (std::shared_ptr<TChannel> channel = slot->Channel())
                channels.push_back(std::move(channel));
    }
    for (const auto& channel : channels)
        channel->GetDataFromConnector(_index, _data);
}
