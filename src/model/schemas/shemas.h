#pragma once

#include "model/tables/mirroredtable.h"
#include "model/tables/nameregister.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TMemField;
class TMemTable;

// The notification schemas (module table EVSCH, mdShemas): up to ten ordered lists of at most four
// channels, each channel a receiver m1..m4 marked required (1) or reserve (0). The events refer to
// a schema by its NAME, which is also the row's key towards the module.
//
// Every channel n is held three times: PRn as the module has it ("m3,1"), and PRn_CHANNEL and
// PRn_REQUIRED as the dialog edits them; change handlers keep the three in step. PRn_CAPTION is
// calculated from the receiver captions, which the owner supplies from the properties.
//
// Lives in the GUI thread.
class TShemas : public TMirroredTable
{
public:
    static constexpr int MaxShemaCount = 10;
    static constexpr int ChannelCount = 4;

    // Caption of receiver 1..4: its name, else its address, else empty for the default (M1..M4).
    using TReceiverCaptionFunction = std::function<QString(int _receiver)>;
    // Whether an event of any event table refers to the schema of that name; set by the owner of
    // the event modules. Without it no schema counts as used.
    std::function<bool(const QString& _name)> IsUsed;

    // The table is open and empty; InitShemas adds the built-in schemas.
    TShemas();
    ~TShemas() override;

    void SetReceiverCaptionFunction(TReceiverCaptionFunction _function);
    // Caption of receiver 1..4 as the channels show it.
    QString ReceiverCaption(int _receiver) const;

    // Empties the table (filter on) and, unless _noDefaults, adds the built-in schemas DEFAULT,
    // EMPTY, 1A1B and 2A2B as unchanged rows.
    void InitShemas(bool _noDefaults);
    static bool IsDefaultShema(const QString& _name);
    // Empties the table (filter on); captions are computed again.
    void Init() override;

    // The edits of the schema dialog. Each rebuilds the name register first (Names()).
    // Appends an empty row in insert state.
    bool AppendShema();
    // Appends a copy of the current row (STATUS ssNew) in insert state; false without rows.
    bool CloneShema();
    // Puts the current row into edit; false without rows.
    bool ModifyShema();
    // Completes the channels of the edited row (a channel without its flag is required, a flag
    // without its channel is cleared), sets STATUS to _recordStatus unless the row is new, posts.
    bool PostShema(int _recordStatus);
    void CancelShema();
    // Deletes the current row: a row the module has is marked ssDeleted (its DEL goes out at the
    // next write); a row that is still new is removed, the module never had it.
    bool DeleteShema();

    // The rules the main window and the dialog check, each the localized refusal or nothing.
    // Adding or copying while _liveCount schemas are live (ShemaMaxCount).
    static std::optional<QString> CheckCanAddShema(int _liveCount);
    // Deleting the schema of that name: built-in (DefaultShemaCanNotDelete), in use
    // (UsedShemaCanNotDelete).
    std::optional<QString> CheckCanDeleteShema(const QString& _name) const;
    // A name for the row _recId (TNameRegister::EditedRecId of the row in the dialog): empty,
    // characters the module refuses, taken by another row (NameIsNotUnique). Uses the register as
    // the last edit operation built it.
    std::optional<QString> CheckShemaName(const QString& _name, qint64 _recId) const;

    TNameRegister& Names() { return m_Names; }
    const TNameRegister& Names() const { return m_Names; }

    // mdChannels (NAME, FRIENDLY_NAME): "(None)" and m1..m4 with the receiver captions.
    TMemTable& Channels() { return *m_Channels; }
    void InitChannels();
    // mdChannelTypes (ID, CAPTION): "1" required, "0" reserve.
    TMemTable& ChannelTypes() { return *m_ChannelTypes; }
    void InitChannelTypes();
    // After a change of language or of a receiver caption: the lookups and the captions again.
    void Localize();

    // Captions are not computed while a read stores its rows.
    bool CanCalcFields() const { return m_CanCalcFields; }

protected:
    std::optional<QString> StoreRow(const QStringList& _values) override;
    void AfterStore() override;

private:
    void PriorityChange(TMemField& _sender);
    void PriorityPartChange(TMemField& _sender);
    QString ChannelCaption(const TMemTable& _table, int _channel) const;
    void AddShema(const QString& _name, const QStringList& _priorities);
    void RefreshCaptions();

    std::unique_ptr<TMemTable> m_Channels;
    std::unique_ptr<TMemTable> m_ChannelTypes;
    TReceiverCaptionFunction m_ReceiverCaption;
    TNameRegister m_Names;
    bool m_OnPriorityChange = false;
    bool m_CanCalcFields = true;
    // Set by PriorityChange when a PRn value's required part is no number; a read fails on it.
    std::optional<QString> m_PriorityFault;
};
