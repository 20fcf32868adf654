/*
 * Keeps the downloaded module debug log as rows of a two-field memory table. BeginDownload empties
 * the table and holds screen updates once, marked by m_Downloading. RefreshDebugLog splits each
 * page into lines and appends them through AppendDebugLog. ShowDebugLog, or the destructor if the
 * download never ended, resumes the updates. Lines reads the stored rows directly.
 */
#include "model/debug/debuglog.h"

#include "core/logger.h"

namespace {
const QString c_Timestamp = QStringLiteral("TIMESTAMP");
const QString c_Text = QStringLiteral("TEXT");
} // namespace

TDebugLog::TDebugLog()
    : m_Log(QStringLiteral("mdDebugLog"))
{
    m_Log.AddField(c_Timestamp, ftString, 25);
    m_Log.AddField(c_Text, ftString, 125);
    m_Log.Open();
}

TDebugLog::~TDebugLog()
{
    if (m_Downloading)
        m_Log.EnableControls();
}

void TDebugLog::BeginDownload()
{
    // Controls are disabled only on the first call of a download, matching the single
    // EnableControls in ShowDebugLog or the destructor.
    if (!m_Downloading)
        m_Log.DisableControls();
    m_Downloading = true;
    // Closing and reopening empties the table.
    m_Log.Close();
    m_Log.Open();
}

int TDebugLog::RefreshDebugLog(const QString& _page)
{
    // The cursor is put back after appending when its bookmark is still valid; a bookmark of 0 is
    // treated as none.
    const qint64 bookmark = m_Log.Bookmark();
    m_Log.DisableControls();
    const QStringList pieces = _page.split(u'\r');
    int added = 0;
    // The last piece follows the last CR: nothing or a partial line.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        // Drops the LF of a CR LF pair. For example, "a\r\nb\rc" gives "a" and "b"; "c" has no CR
        // after it and is left out.
        if (piece.startsWith(u'\n'))
            piece.remove(0, 1);
        if (piece.isEmpty())
            continue;
        if (AppendDebugLog(piece))
            ++added;
    }
    if (bookmark != 0 && m_Log.BookmarkValid(bookmark))
        m_Log.GotoBookmark(bookmark);
    m_Log.EnableControls();
    return added;
}

bool TDebugLog::AppendDebugLog(const QString& _record)
{
    // For example, "<1><12:00><text>" becomes "1>12:00>text>", which splits into "1", "12:00",
    // "text" and "". Parts 1 and 2 are stored.
    QString record = _record;
    record.remove(u'<');
    const QStringList parts = record.split(u'>');
    if (parts.size() < 3) {
        Log(ltWarning, QStringLiteral("AppendDebugLog (dmMain)"),
            QStringLiteral("A debug log line without index, time stamp and text is skipped: ") + _record);
        return false;
    }
    m_Log.Append();
    if (!m_Log.SetFieldValue(c_Timestamp, parts.at(1)) || !m_Log.SetFieldValue(c_Text, parts.at(2))
        || !m_Log.Post()) {
        Log(ltWarning, QStringLiteral("AppendDebugLog (dmMain)"),
            QStringLiteral("A debug log line the table cannot take is skipped: %1 (%2)")
                .arg(_record, m_Log.LastError()));
        // Drops the half-filled appended row so the table keeps only complete lines.
        m_Log.Cancel();
        return false;
    }
    return true;
}

void TDebugLog::ShowDebugLog()
{
    if (!m_Downloading)
        return;
    m_Downloading = false;
    m_Log.EnableControls();
}

QList<TDebugLog::TLine> TDebugLog::Lines() const
{
    QList<TLine> lines;
    const int timestamp = m_Log.FieldIndex(c_Timestamp);
    const int text = m_Log.FieldIndex(c_Text);
    for (int row = 0; row < m_Log.TotalRecordCount(); ++row)
        lines.append(
            { m_Log.StoredValue(row, timestamp).toString(), m_Log.StoredValue(row, text).toString() });
    return lines;
}
