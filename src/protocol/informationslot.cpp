/*
 * Runs the information worker's loop. While the link is connected it binds the channel, drains
 * every frame the channel holds into the queue with its arrival time, then blocks on the channel
 * for input for up to one idle pass. Without a link or a usable channel it sleeps on its own
 * condition variable, which WakeAll interrupts. Exceptions are logged and the loop goes on until
 * termination is requested.
 */
#include "protocol/informationslot.h"

#include "core/connectioncontext.h"
#include "core/logger.h"
#include "protocol/informationqueue.h"

#include <exception>

TInformationSlot* g_InformationSlot = nullptr;

namespace {
const QString c_Sender = QStringLiteral("Execute (InformationSlot)");
} // namespace

TInformationSlot::TInformationSlot(const TConnectionContext* _context, TInformationQueue* _queue)
    : TSlot(c_ChannelIndex, smInformation, _context)
    , m_Queue(_queue)
{ }

TInformationSlot::~TInformationSlot()
{
    Stop();
}

void TInformationSlot::WakeAll()
{
    {
        std::lock_guard lock(m_WakeLock);
        // The flag is set under the lock before notifying, so a Sleep that has not yet begun
        // waiting still sees it and returns at once.
        m_WakeRequested = true;
    }
    m_Wake.notify_all();
    TSlot::WakeAll();
}

void TInformationSlot::Sleep(std::chrono::milliseconds _duration)
{
    std::unique_lock lock(m_WakeLock);
    // Returns on a wake request, on termination, or after the duration. Clearing the flag
    // afterwards makes one wake end only one sleep.
    m_Wake.wait_for(lock, _duration, [this] { return m_WakeRequested || m_DoTerminateThread.load(); });
    m_WakeRequested = false;
}

void TInformationSlot::Execute()
{
    while (!m_DoTerminateThread.load()) {
        try {
            const TConnectionContext* context = Context();
            if (context && context->IsConnected()) {
                if (BindChannel())
                    Log(ltDebug, c_Sender, QStringLiteral("Create Channel.."));
                ReadFrames();
                // Frames wake the wait; so do a stop and a change of the link.
                const std::shared_ptr<TChannel> channel = Channel();
                if (channel && !channel->IsTerminating()) {
                    channel->WaitForInput(std::chrono::steady_clock::now() + c_IdlePass);
                    // WaitForInput already paced this pass, so the Sleep below is skipped.
                    continue;
                }
            }
        } catch (const std::exception& _exception) {
            Log(ltError, c_Sender, QString::fromLocal8Bit(_exception.what()));
        }
        // Reached without a link, without a channel, with a terminating channel or after an
        // exception; the pause keeps the loop from spinning.
        Sleep(c_IdlePass);
    }
    Log(ltDebug, c_Sender, QStringLiteral("Terminated."));
}

void TInformationSlot::ReadFrames()
{
    const std::shared_ptr<TChannel> channel = Channel();
    if (!channel)
        return;
    const TConnectionContext* context = Context();
    QString text;
    // Termination and the link are checked before every read, so a stop or a lost link ends the
    // drain even in the middle of a burst. The counter also counts frames read while there is no
    // queue.
    while (!m_DoTerminateThread.load() && context->IsConnected() && channel->Read(text)) {
        m_FramesRead.fetch_add(1);
        if (m_Queue)
            m_Queue->Push(SplitInformationFrame(text, QDateTime::currentDateTime()));
    }
}
