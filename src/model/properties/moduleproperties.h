#pragma once

#include "common/memtable.h"
#include "model/properties/propertyvaluelists.h"
#include "model/properties/propertywritetodo.h"
#include "protocol/job.h"
#include "protocol/jobhandle.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class TDataSlot;

// The connected module's configuration properties as the main data module keeps them: the one-record
// table mdModuleProperties, whose fields are named by the module keys ("IPC1:CFG.LFQ") and carry their
// mark in Tag, the comparison base mdModulePropertiesMirror, the lookup tables of the editors, the
// change handlers that keep module values and their displayed forms in step, reading and writing the
// record, and the single commands the user sends.
//
// Everything runs in the GUI thread; job callbacks reach it through the worker. Nothing throws:
// operations that can be refused return the refusal as a localized text that names the key (and
// report it through the ShowMessage hook where the window would show it), or nothing on success.
//
// The settings record is reached by field name (IMPORT, READ_WRITE_OPERATION_STATUS,
// ON_FACTORY_RESET, ENABLE_WRITE, EVENTS_FOLLOW).
class TModuleProperties
{
public:
    // What the owner does for the properties. Every hook may be left empty.
    struct THooks
    {
        // The module reset shared with identification; it must recreate the properties record
        // (InitModuleProperties) among its steps. _withFollowedEvents is false after a restart.
        // Without the hook only the properties record is recreated.
        std::function<void(bool _withFollowedEvents)> ModuleReset;
        // A receiver's caption changed: its name, else its address; empty for the default caption.
        std::function<void(int _receiver, const QString& _caption)> ReceiverCaption;
        // SEI:CFG.EN changed. _mayChangeTables: no read or write runs and no configuration is being
        // imported, so the input and event tables may follow the board (rows added when it is
        // switched on, its events removed when off).
        std::function<void(bool _boardEnabled, bool _mayChangeTables)> ExpansionBoard;
        // A read was stored: rebuild the notification channels, re-evaluate the editors.
        std::function<void()> PropertiesRead;
        // A message over the main window; without the hook it is only logged.
        std::function<void(TMessageType _type, const QString& _text)> ShowMessage;
        // A write was refused for the value of that module property (the text names the key);
        // without the hook the refusal goes to ShowMessage.
        std::function<void(const QString& _key, const QString& _text)> WriteRefused;
    };

    explicit TModuleProperties(TMemTable& _settings);
    TModuleProperties(const TModuleProperties&) = delete;
    TModuleProperties& operator=(const TModuleProperties&) = delete;

    TMemTable& Properties() { return m_Properties; }
    TMemTable& Mirror() { return m_Mirror; }
    TPropertyValueLists& ValueLists() { return m_ValueLists; }

    void SetHooks(THooks _hooks) { m_Hooks = std::move(_hooks); }
    // The worker jobs go to; g_DataSlot when none is set.
    void SetDataSlot(TDataSlot* _slot) { m_Slot = _slot; }
    // The time zone table (ID, STD_BIAS, STD_MONTH, ... DLT_MIN); the zone handler does nothing
    // without it.
    void SetTimeZones(const TMemTable* _timeZones) { m_TimeZones = _timeZones; }

    // Handler flags of the data module. While m_InitPhase is set the quantity, unit and account-code
    // handlers do nothing; while m_OnReadWriteData is set (an operation runs) quantities take their
    // unit automatically and unit changes do nothing.
    bool InitPhase() const { return m_InitPhase; }
    void SetInitPhase(bool _value) { m_InitPhase = _value; }
    bool OnReadWriteData() const { return m_OnReadWriteData; }
    void SetOnReadWriteData(bool _value) { m_OnReadWriteData = _value; }

    // Recreates the record with its defaults, then the comparison base.
    void InitModuleProperties();
    // The comparison base: one record holding the current values of the module properties (mark 1).
    void InitModulePropertiesMirror();

    int GetRate(int _measurement) const { return m_ValueLists.GetRate(_measurement); }
    int GetRateForLS(int _measurement) const { return m_ValueLists.GetRateForLS(_measurement); }
    QString GetMeName(int _id) const { return m_ValueLists.GetMeName(_id); }

    // The quantity handlers, for any table with a quantity K and its fields K.DISPLAY, K.ME and
    // K.RATE (keys containing "LFQ" use the life-signal units). Attach QuantityChange to K and
    // K.DISPLAY, MeasurementChange to K.ME.
    void QuantityChange(TMemField& _sender);
    void MeasurementChange(TMemField& _sender);

    // Sets one field from its text as an editor would, after the value rules; the change handlers
    // follow. A life-signal period outside its bounds is set to the nearest bound and the
    // life-signal message returned. A value the field already holds, as it came from the module or
    // an archive, is accepted after CheckValueShape alone and changes nothing: a configuration
    // printed by a read can be handed back whole.
    std::optional<QString> SetPropertyValue(const QString& _key, const QString& _text);

    // The module property a field stands for: the key itself for a module property, else the
    // module property whose derived form it is ("IPC1:CFG.LFQ.DISPLAY" -> "IPC1:CFG.LFQ"), else
    // empty.
    static QString PropertyOf(const QString& _key);
    // True when the user has edited the module property of the field (_key may name a derived
    // field) since its value came in, so that a write would send the edit. Without an import that
    // is a value that differs from the comparison base; after an import, whose values all go back
    // to the module, a value changed through SetPropertyValue (or ApplyLifeSignRule) since.
    bool IsEdited(const QString& _key) const;
    // The edited module properties in field order.
    QStringList EditedKeys() const;
    bool HasEdits() const { return !EditedKeys().isEmpty(); }
    // The property write the record asks for now (what WriteModuleProperties would send).
    TWriteTodo WriteTodo() const;
    // The module properties the last submitted property write carried.
    QStringList LastWriteKeys() const { return m_LastWriteKeys; }

    // True once the record holds a configuration (a read was stored, or an import or the offline
    // configurator filled it); false from every recreation of the record until then.
    bool HoldsConfiguration() const { return m_HoldsConfiguration; }
    void SetHoldsConfiguration(bool _value) { m_HoldsConfiguration = _value; }
    // The module's fixed configuration (key -> value): each named field takes its value and is
    // locked with its ".DISPLAY" and ".ME" fields (their marks go up by 10), so that reads and
    // writes pass them by and their editors are read-only. The locks stay over a recreation of the
    // record until LiftLocks (or the next ApplyLocks) takes them away; keys the record does not
    // know are ignored.
    void ApplyLocks(const QMap<QString, QString>& _locked);
    // Every mark of 10 or more goes down by 10.
    void LiftLocks();
    bool IsLocked(const QString& _key) const;
    // The locked module keys with the values the module fixed.
    QMap<QString, QString> Locks() const { return m_Locks; }
    // Applies the life-signal bounds to the period of a receiver (1..4) whose life signal is on.
    std::optional<QString> ApplyLifeSignRule(int _receiver);

    // Read: advances the operation status and submits the CFG select; the reply is stored by
    // RefreshModuleProperties. False when there is no worker.
    bool ReadModuleProperties();
    // The job submitted last (null before the first): whoever drives an operation follows it
    // to its end through the handle's signals.
    TJobHandle::TPtr LastJob() const { return m_LastJob; }
    void RefreshModuleProperties();
    // Stores a CFG select result; false when a value could not be stored, after the read failure
    // handling (operation status 0, flags cleared, module reset, SelectFailure shown).
    bool StoreReadReply(const QString& _result);
    // Write: advances the operation status and submits the changed module properties (all of them
    // after an import). A refused value stops it before anything is sent.
    std::optional<QString> WriteModuleProperties();

    // Single commands; none of them touches the read/write operation status.
    std::optional<QString> RestartModule();
    std::optional<QString> FactoryResetModule();
    std::optional<QString> SyncTime(const QString& _value);
    void SyncTimeSuccess() { }
    void SyncTimeFailed();
    std::optional<QString> SendTestMessage();
    std::optional<QString> StopAlarm();
    std::optional<QString> FirmwareUpload(const QString& _firmware);

private:
    void AttachHandlers();
    void OnChange(const QString& _key, void (TModuleProperties::*_handler)(TMemField&));
    TMemField* Sibling(const TMemTable& _table, const QString& _key) const;
    // Runs a change the user asked for and remembers the module properties it changed.
    template<typename TChange> auto TrackEdits(TChange _change);
    std::optional<QString> StoreValue(TMemField* _field, const QString& _text);
    std::optional<QString> ApplyLifeSignBounds(int _receiver);
    bool Assign(TMemField* _field, const QVariant& _value, const QString& _sender);
    void Report(TMessageType _type, const QString& _sender, const QString& _text);
    void SyncDerivedDefaults();
    void StoreLockedValues();

    // Change handlers of the properties record.
    void VoltageChange(TMemField& _sender);
    void SmsLimitChange(TMemField& _sender);
    void PinChange(TMemField& _sender);
    void HexValueChange(TMemField& _sender);
    void SplitUserCode(TMemField& _sender);
    void JoinUserCode(TMemField& _sender);
    void ProtocolChange(TMemField& _sender);
    void ReceiverCaptionChange(TMemField& _sender);
    void CommonUserCodeChange(TMemField& _sender);
    void ExpansionBoardChange(TMemField& _sender);
    void TimeZoneChange(TMemField& _sender);
    void FactoryResetLockChange(TMemField& _sender);
    void SplitUserCodeOf(int _receiver);
    void SmsLimitFromRaw(TMemField& _raw, TMemField& _shown);

    TDataSlot* Slot() const;
    bool SubmitJob(const TJob& _job);
    TJobHandle::TPtr m_LastJob;
    std::optional<QString> SubmitCommand(const QString& _key, const QString& _value, TJob _job);
    void RunModuleReset(bool _withFollowedEvents);
    void ReadOperationFailed();

    TMemTable& m_Settings;
    TMemTable m_Properties;
    TMemTable m_Mirror;
    TPropertyValueLists m_ValueLists;
    THooks m_Hooks;
    TDataSlot* m_Slot = nullptr;
    const TMemTable* m_TimeZones = nullptr;

    bool m_InitPhase = false;
    bool m_OnReadWriteData = false;
    bool m_OnQuantityChange = false;
    bool m_OnEncrypting = false;
    bool m_OnHexValueChange = false;
    // The first value a handler could not convert since it was last cleared.
    QString m_HandlerError;
    // Module properties the user changed since the record was recreated or loaded, or since the
    // comparison base was refreshed.
    QSet<QString> m_Edited;
    QStringList m_LastWriteKeys;
    bool m_HoldsConfiguration = false;
    QMap<QString, QString> m_Locks;
};

// True when the memory-table file of a properties record holds "1" in its SVER:INFO.VMIN31 column
// (a module with per-receiver account codes, group codes and identifiers).
bool IsVmin31(const QString& _fileName);
