#pragma once

#include "common/memtable.h"

#include <QString>

// The module's own stored debug log as downloaded on demand (mdDebugLog: one
// row per line, TIMESTAMP and TEXT). The download arrives page by page,
// newest pages last; the table is emptied when a download starts.
class TDebugLog
{
public:
    TDebugLog();
    ~TDebugLog();
    TDebugLog(const TDebugLog&) = delete;
    TDebugLog& operator=(const TDebugLog&) = delete;

    TMemTable& Table() { return m_Log; }

    // A download starts: the table empties and holds its screen updates.
    void BeginDownload();
    // One page as the module answered it: lines separated by CR, each
    // "<index><time stamp><text>". Returns the rows added.
    int RefreshDebugLog(const QString& _page);
    // One line; a line of fewer than three parts is skipped with a warning.
    bool AppendDebugLog(const QString& _record);
    // The download ended: screen updates resume.
    void ShowDebugLog();
    bool Downloading() const { return m_Downloading; }

    struct TLine
    {
        QString Timestamp;
        QString Text;
    };
    QList<TLine> Lines() const;

private:
    TMemTable m_Log;
    bool m_Downloading = false;
};
