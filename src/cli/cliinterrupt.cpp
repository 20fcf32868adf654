/*
 * Turns SIGINT and SIGTERM into a Qt signal. The handler writes the signal number as one byte into
 * one end of a socket pair. A QSocketNotifier on the other end wakes the event loop, and
 * OnActivated reads the byte and emits Interrupted. The destructor restores default handling and
 * closes the pair, but only if Install created the notifier.
 */
#include "cli/cliinterrupt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Written by the signal handler, read on the event loop; one quitter per process.
int g_SignalSockets[2] = { -1, -1 };

void OnSignal(int _signal)
{
    // The signal number is narrowed to one byte, which holds both SIGINT and SIGTERM.
    const unsigned char byte = static_cast<unsigned char>(_signal);
    // errno is saved and restored so the interrupted code sees it unchanged after the handler's
    // write.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_SignalSockets[0], &byte, 1);
    errno = saved;
}
} // namespace

TCliInterrupt::TCliInterrupt(QObject* _parent)
    : QObject(_parent)
{ }

TCliInterrupt::~TCliInterrupt()
{
    if (!m_Notifier)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::close(g_SignalSockets[0]);
    ::close(g_SignalSockets[1]);
    g_SignalSockets[0] = g_SignalSockets[1] = -1;
}

bool TCliInterrupt::Install(QString* _error)
{
    // A second Install while a pair is still open fails, which keeps one handler per process.
    if (g_SignalSockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_SignalSockets) != 0) {
        if (_error)
            *_error = QStringLiteral("signal socket pair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_Notifier = new QSocketNotifier(g_SignalSockets[1], QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, &TCliInterrupt::OnActivated);
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

void TCliInterrupt::OnActivated()
{
    unsigned char byte = 0;
    if (::read(g_SignalSockets[1], &byte, 1) == 1)
        Q_EMIT Interrupted(int(byte));
}
