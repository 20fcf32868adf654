#pragma once

#include "common/memtable.h"
#include "model/status/statusitems.h"

#include <QString>
#include <QStringList>

#include <functional>

// The module's live state: the raw status record (mdModuleStatus, one record
// whose fields are the status keys), the grouped list of 60 items with their
// readable texts (mdModuleStatus2) and the group captions. Filled by the
// positional answer of a status query and by single status frames; lives on
// the GUI thread.
class TModuleStatus
{
public:
    struct THooks
    {
        // NAME of the input with that INDEX; empty when there is none.
        std::function<QString(int _index)> InputName;
        // Name, else address, of receiver 1..4; empty when it has neither.
        std::function<QString(int _receiver)> ReceiverCaption;
        std::function<bool()> IsWifi;
        // SEI:CFG.EN is 1 (the configuration switched the expansion board on).
        std::function<bool()> ExpansionEnabled;
        // The identifier's row got a value (the QR code is renewed).
        std::function<void(const QString& _tid)> TidChanged;
        // A relay or the expansion board changed: the window refreshes its captions.
        std::function<void()> CaptionsChanged;
        // The expansion indicator: the board is switched on or reports itself.
        std::function<void(bool _present)> ExpansionIndicator;
    };

    TModuleStatus();
    ~TModuleStatus();
    TModuleStatus(const TModuleStatus&) = delete;
    TModuleStatus& operator=(const TModuleStatus&) = delete;

    void SetHooks(THooks _hooks) { m_Hooks = std::move(_hooks); }

    TMemTable& Record() { return m_Record; }
    TMemTable& List() { return m_List; }
    TMemTable& Groups() { return m_Groups; }

    // The raw record, empty (before every query, at a module reset).
    void InitModuleStatus();
    // Builds the list (_rebuild, or when it is empty) or renews its captions.
    void BuildModuleStatus2(bool _rebuild);
    // Captions in the language in use.
    void InitModuleStatus2();
    void LocalizeGroups();

    // The positional answer of a status query. Returns the number of values
    // stored: an answer with other than 44 or 45 values is stored as far as it
    // goes (extra values are ignored) with a warning, an empty one not at all.
    int GetStatusSucces(const QString& _resultText);
    // One status frame "{KEY=VALUE}"; nothing while _accessLevel is 0. True
    // when the frame was taken.
    bool ReceiveModuleStatusInformation(const QString& _tag, const QString& _information, int _accessLevel);

    // The raw value of a status key; empty when the record has none.
    QString Value(const QString& _key) const;
    // Raw values of every field that holds one, in field order.
    QList<QPair<QString, QString>> RawValues() const;

    struct TItem
    {
        int Group = 0;
        QString GroupCaption;
        QString Caption;
        QString Key;
        QString Value;
        QString Text;
        bool Extension = false;
    };
    // The list as shown, in order.
    QList<TItem> Items() const;
    // The list row of a key, or nullopt.
    std::optional<TItem> Item(const QString& _key) const;

private:
    void SetItemValue(const QString& _key, const QString& _value);
    // Step 3 of the positional answer for one key.
    void UpdateListFor(const QString& _key, const QString& _value);
    void ExpansionBitsChanged();
    void MrssiChanged(const QString& _field);
    void ExpansionIndicatorChanged();
    void ItemValueChanged(TMemField& _sender);
    QString InputCaption(int _index) const;
    QString ReceiverCaption(int _receiver) const;
    bool StoreRecordValue(const QString& _key, const QString& _value);

    TMemTable m_Record;
    TMemTable m_List;
    TMemTable m_Groups;
    THooks m_Hooks;
    // Set while the raw record's handlers may touch the list.
    bool m_ListReady = false;
};
