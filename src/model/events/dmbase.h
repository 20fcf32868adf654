#pragma once

#include "model/events/eventparameters.h"
#include "model/events/eventtable.h"
#include "model/events/eventtypes.h"
#include "model/events/evextable.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class TLocalizedText;
class TMemTable;
class TValidationArray;

// What the three event data modules (input, tamper and service events) have in common: an event
// table and its operation table, mirrored from the module, and the edit operations the main window
// runs around the event and operation dialogs. Lives in the GUI thread.
//
// Edits follow one pattern: Append, Clone or Modify puts a row into insert or edit state, the dialog
// fills it, Post (with ssNew or ssModified) or Cancel ends it.
class TdmBase
{
public:
    // Rebuilds the name index of the owner (ClearNames, InitNames) from a table's name column.
    using TNamePreparer = std::function<void(TMemTable& _table, const QString& _nameField)>;

    virtual ~TdmBase();
    TdmBase(const TdmBase&) = delete;
    TdmBase& operator=(const TdmBase&) = delete;

    // "dmInEvents", "dmTamEvents", "dmServiceEvents".
    const QString& ModuleName() const { return m_ModuleName; }
    TMirroredTable& EventTable() { return *m_Events; }
    TMirroredTable& OperationTable() { return *m_Evex; }
    TEventTypes& EventTypes() { return m_EventTypes; }
    // Append, clone and modify of an event run it before the edit; the dialog then checks names.
    void SetNamePreparer(TNamePreparer _preparer) { m_NamePreparer = std::move(_preparer); }

    // Empty the table (its filter on).
    void InitEvents() { m_Events->Init(); }
    void InitEvex() { m_Evex->Init(); }
    void InitEventTypes() { m_EventTypes.Init(); }

    bool AppendEvents();
    // Clones the focused event with its operations; false when there is none.
    bool CloneEvent();
    bool ModifyEvent();
    // Deletes the focused event: a new one (never written) with its operations disappears at once;
    // otherwise its live operations are marked deleted (their new ones dropped) and so is the event,
    // so that the writer sends the operations' deletes and then the event's.
    bool DeleteEvent();
    // STATUS := _recordStatus unless the row is new; post. Refused (false, the reason in
    // LastRefusal, the row still pending) while CheckPendingEvent refuses it.
    bool PostEvent(int _recordStatus);
    // The rules every posted event keeps, whoever edits it: a name, unique among the live events,
    // and a pair (input or error type, event type) no other live event holds.
    std::optional<QString> CheckPendingEvent() const;
    // Drops the pending edit; a cancelled clone takes its operation clones along.
    void CancelEvent();

    bool AppendEvex();
    bool CloneEvex();
    bool ModifyEvex();
    // Marks the focused operation deleted (a new one is dropped) and updates its event's
    // HAS_TRANSMISSION.
    bool DeleteEvex();
    // As PostEvent, under CheckPendingEvex.
    bool PostEvex(int _recordStatus);
    // A name, a command that is stored whole (its Base64 form fits the column and decodes to the
    // clear text) and at most one live transmission per event.
    std::optional<QString> CheckPendingEvex() const;
    // Why the last Post was refused.
    const QString& LastRefusal() const { return m_LastRefusal; }
    void CancelEvex();

    // Whether any operation, of any event and status, names the schema.
    bool IsUsedShema(const QString& _name) const;
    // The operation's NAME, or "?".
    QString GetEvexName(const QString& _uid) const;
    // The live event's parameters, or "?", "1", "?".
    TEventParameters GetEventParameters(const QString& _uid) const;

    // Appends the table's default events, each with one transmission (all new).
    virtual void FillEvents(bool _extensionOnly) = 0;
    // The pairs the event dialog checks: inputs or error types against the events.
    virtual void FillValidationArray(TValidationArray& _array) = 0;
    // Whether another live event holds the pair of the row being edited or inserted.
    bool IsPairTaken(const TValidationArray& _array) const;

    // Logs (error level) every row whose UID repeats an earlier row's; returns how many. Marks
    // nothing: which of the two rows the module means is not for the tool to guess.
    int CollectGarbage(const TMirroredTable& _table) const;
    // Both tables of the module, after a read.
    int CollectGarbage() const { return CollectGarbage(*m_Events) + CollectGarbage(*m_Evex); }

protected:
    // _operationName: "InEvents", "TamEvents", "ServiceEvents" (the log senders are built from it).
    TdmBase(const QString& _moduleName, const QString& _operationName, std::unique_ptr<TEventTable> _events,
        const QString& _evexTable, const QString& _evexMemTable, const QString& _eventTypesMemTable,
        const QString& _pairField);

    TMemTable& Events() { return m_Events->Table(); }
    const TMemTable& Events() const { return m_Events->Table(); }
    TMemTable& Evex() { return m_Evex->Table(); }
    const TMemTable& Evex() const { return m_Evex->Table(); }
    // The sender of the log lines of an operation: "Operation (dmInEvents)".
    QString Sender(const QString& _operation) const;

    // The refusal of a taken pair (InEventIsNotUnique, TamEventIsNotUnique, ServiceEventIsNotUnique).
    void SetPairTakenText(const TLocalizedText& _text) { m_PairTakenText = &_text; }
    void SetDefaultFill(TEventTable::TDefaultFill _fill) { m_Events->SetDefaultFill(std::move(_fill)); }
    // What a visible event row refers to (input name, error type caption); "?" when unknown.
    virtual QString Reference(int _row) const = 0;
    // The pairs and names of the live events, for a fill that must not repeat them.
    struct TLiveEvents
    {
        std::set<QString> Pairs;
        std::set<QString> Names;
    };
    TLiveEvents LiveEvents() const;
    static QString PairKey(const QString& _pair, const QString& _eventType)
    {
        return _pair + u'\x1f' + _eventType;
    }
    // _name, or with " 2", " 3", ... after it (within the name column) when that is taken; the result
    // is added to _names.
    static QString UniqueName(const QString& _name, std::set<QString>& _names);
    // Appends one default event (its columns set by _setEvent) with its transmission _command.
    void AppendDefaultEvent(
        const std::function<void(TMemTable& _events)>& _setEvent, const QString& _command);

private:
    void PrepareNames();
    // Operations of an event: new ones removed, the others marked deleted; _newOnly leaves the others.
    void DropOperations(const QString& _eventUid, bool _newOnly);

    QString m_ModuleName;
    QString m_PairField;
    std::unique_ptr<TEventTable> m_Events;
    std::unique_ptr<TEvexTable> m_Evex;
    TEventTypes m_EventTypes;
    TNamePreparer m_NamePreparer;
    const TLocalizedText* m_PairTakenText = nullptr;
    QString m_LastRefusal;
};
