#pragma once

#include "cli/clicommands.h"

#include <QElapsedTimer>
#include <QString>

// The progress of a long command on standard error, for a person watching a
// terminal: nothing during the first second, then one line rewritten in
// place, cleared when the command ends. Scripts (standard error not a
// terminal, or --quiet) never see it.
class TCliProgress
{
public:
    TCliProgress(TCliIo& _io, bool _enabled);
    ~TCliProgress();
    TCliProgress(const TCliProgress&) = delete;
    TCliProgress& operator=(const TCliProgress&) = delete;

    void Show(int _position, int _max, const QString& _text);
    void Clear();

private:
    TCliIo& m_Io;
    const bool m_Enabled;
    QElapsedTimer m_Started;
    bool m_Shown = false;
};
