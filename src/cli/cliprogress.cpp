/*
 * Writes one progress line to standard error, starting only after 1000 ms. It erases that line in
 * Clear, which the destructor also calls; m_Shown makes Clear write nothing when no line was ever
 * drawn.
 */
#include "cli/cliprogress.h"

namespace {
constexpr qint64 c_QuietMs = 1000;
}

TCliProgress::TCliProgress(TCliIo& _io, bool _enabled)
    : m_Io(_io)
    , m_Enabled(_enabled)
{
    m_Started.start();
}

TCliProgress::~TCliProgress()
{
    Clear();
}

void TCliProgress::Show(int _position, int _max, const QString& _text)
{
    // The timer starts in the constructor, so a command ending within 1000 ms never draws a line.
    if (!m_Enabled || m_Started.elapsed() < c_QuietMs)
        return;
    QString line = _text.isEmpty() ? QStringLiteral("working") : _text;
    if (_max > 0)
        line += QStringLiteral(" %1/%2").arg(qMin(_position, _max)).arg(_max);
    // Back to the line start, the text, the rest of the line erased.
    m_Io.Err << "\r" << line.left(70) << "\x1b[K";
    m_Io.Err.flush();
    m_Shown = true;
}

void TCliProgress::Clear()
{
    if (!m_Shown)
        return;
    m_Io.Err << "\r\x1b[K";
    m_Io.Err.flush();
    m_Shown = false;
}
