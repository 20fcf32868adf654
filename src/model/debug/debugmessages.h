#pragma once

#include "common/memtable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TLogger;

// The debug frames the module streams (its debug output, its message log and
// the AT traffic of its two modems): the newest c_MaxRows in mdDebug for the
// debug page, every one of them in the module log file, and the tag table
// mdDebugTypes that turns a TYPE into a caption. Lives on the GUI thread.
class TDebugMessages
{
public:
    static constexpr int c_MaxRows = 1000;

    TDebugMessages();
    ~TDebugMessages();
    TDebugMessages(const TDebugMessages&) = delete;
    TDebugMessages& operator=(const TDebugMessages&) = delete;

    TMemTable& Table() { return m_Debug; }
    TMemTable& Types() { return m_Types; }

    // The module log file ("YYYYMMDD_module.log"); none: frames are only kept in the table.
    void SetModuleLogger(TLogger* _logger) { m_ModuleLogger = _logger; }

    // One frame; nothing while _accessLevel is 0. _arrived invalid: now.
    // _idOfDebugType < 0: the ID of _tag. _unlimited: the table is not capped.
    bool ReceiveDebugInformation(const QString& _tag, const QString& _information, const QDateTime& _arrived,
        int _idOfDebugType, bool _unlimited, int _accessLevel);
    // A batch of frames under one screen update.
    void BeginBatch() { m_Debug.DisableControls(); }
    void EndBatch() { m_Debug.EnableControls(); }

    // The ID of the tag with that KEY; 0 (DEBUG) when there is none.
    int GetIdOfDebugType(const QString& _key) const;
    // The KEYs in table order, joined with ",".
    QString GetDebugTags() const;
    QStringList DebugTagList() const;

    void InitDebugTypes();
    void LocalizeTypes();
    // Empties the messages (and refills the tags when _refillTypes).
    void InitDebug(bool _refillTypes);

private:
    TMemTable m_Debug;
    TMemTable m_Types;
    TLogger* m_ModuleLogger = nullptr;
};
