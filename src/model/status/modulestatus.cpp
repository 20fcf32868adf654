/*
 * Holds the module's live status in three memory tables: a raw record with one field per status
 * key, a list of display rows built from StatusItemDefinitions, and a table of group captions.
 * Data enters through GetStatusSucces (the positional answer) and ReceiveModuleStatusInformation
 * (a single frame). Both write the record first and then copy the values to list rows through
 * UpdateListFor and SetItemValue. Change handlers tie the tables together: a list value recomputes
 * its row's text, and the record's INX1/TAMX1, MRSSI/MRSSI1 and E24D1 fields update rows or call
 * hooks. m_ListReady keeps the record handlers away from the list while it is being built, and
 * each hook is checked before it is called.
 */
#include "model/status/modulestatus.h"

#include "common/localizedtexts.h"
#include "core/logger.h"

#include <QScopedValueRollback>

namespace {

const QString c_Group = QStringLiteral("GROUP.INDEX");
const QString c_Caption = QStringLiteral("ITEM.CAPTION");
const QString c_CaptionKey = QStringLiteral("ITEM.CAPTION.KEY");
const QString c_CaptionIndex = QStringLiteral("ITEM.CAPTION.INDEX");
const QString c_Key = QStringLiteral("ITEM.KEY");
const QString c_Value = QStringLiteral("ITEM.VALUE");
const QString c_Text = QStringLiteral("ITEM.VALUE.TEXT");
const QString c_Extension = QStringLiteral("ITEM.EXTENSION");
// The caption key of input rows; a caption renewal recognizes them by it and asks the InputName
// hook instead of the localizer.
const QString c_InputCaptionKey = QStringLiteral("Input");

// Field types of the raw record; strings without a width hold 20 characters.
struct TRecordField
{
    const char* Name;
    TMemFieldType Type;
    int Size;
};

// Defines the record's field order, which RawValues follows.
const TRecordField c_RecordFields[] = { { "RFP", ftInteger, 0 }, { "RFP1", ftInteger, 0 },
    { "GUTM", ftInteger, 0 }, { "GUTM1", ftString, 20 }, { "GPN", ftString, 20 }, { "GPN1", ftString, 20 },
    { "TPV", ftString, 20 }, { "HWV", ftString, 20 }, { "FWV", ftString, 20 }, { "VSU", ftFloat, 0 },
    { "DTS", ftString, 20 }, { "SUTM", ftInteger, 0 }, { "GIPA", ftString, 20 }, { "GIPA1", ftString, 20 },
    { "IUTM", ftInteger, 0 }, { "IUTM1", ftInteger, 0 }, { "IN1", ftInteger, 0 }, { "IN2", ftInteger, 0 },
    { "IN3", ftInteger, 0 }, { "IN4", ftInteger, 0 }, { "IN5", ftInteger, 0 }, { "IN6", ftInteger, 0 },
    { "TAM1", ftInteger, 0 }, { "TAM2", ftInteger, 0 }, { "TAM3", ftInteger, 0 }, { "TAM4", ftInteger, 0 },
    { "TAM5", ftInteger, 0 }, { "TAM6", ftInteger, 0 }, { "RE1", ftInteger, 0 }, { "RE2", ftInteger, 0 },
    { "RE3", ftInteger, 0 }, { "RE4", ftInteger, 0 }, { "RE5", ftInteger, 0 }, { "RE6", ftInteger, 0 },
    { "TID", ftString, 20 }, { "S1S", ftInteger, 0 }, { "S2S", ftInteger, 0 }, { "S3S", ftInteger, 0 },
    { "S4S", ftInteger, 0 }, { "E24D1", ftInteger, 0 }, { "INX1", ftInteger, 0 }, { "TAMX1", ftInteger, 0 },
    { "ICC1", ftString, 20 }, { "ICC2", ftString, 20 }, { "TAST", ftInteger, 0 }, { "MRSSI", ftString, 10 },
    { "MRSSI1", ftString, 10 } };

// A name without a text entry comes back unchanged, e.g. "StatusGroup9" stays "StatusGroup9".
QString LocalizedByName(const QString& _name)
{
    const TLocalizedText* text = FindText(_name);
    return text ? Tr(*text) : _name;
}

} // namespace

TModuleStatus::TModuleStatus()
    : m_Record(QStringLiteral("mdModuleStatus"))
    , m_List(QStringLiteral("mdModuleStatus2"))
    , m_Groups(QStringLiteral("mdModuleStatus2Groups"))
{
    // Handlers are attached by field name: INX1/TAMX1 update the expansion input rows,
    // MRSSI/MRSSI1 update the signal text of RFP/RFP1, and E24D1 updates the indicator hook. The
    // MRSSI lambdas keep their own copy of the name.
    for (const TRecordField& definition : c_RecordFields) {
        TMemField* field
            = m_Record.AddField(QString::fromLatin1(definition.Name), definition.Type, definition.Size);
        const QString name = field->FieldName();
        if (name == u"INX1" || name == u"TAMX1")
            field->SetOnChange([this](TMemField&) { ExpansionBitsChanged(); });
        else if (name == u"MRSSI" || name == u"MRSSI1")
            field->SetOnChange([this, name](TMemField&) { MrssiChanged(name); });
        else if (name == u"E24D1")
            field->SetOnChange([this](TMemField&) { ExpansionIndicatorChanged(); });
    }
    m_Record.Open();

    m_List.AddField(c_Group, ftInteger);
    m_List.AddField(c_Caption, ftString, 50);
    m_List.AddField(c_CaptionKey, ftString, 25);
    m_List.AddField(c_CaptionIndex, ftString, 25);
    m_List.AddField(c_Key, ftString, 5);
    // Every write of ITEM.VALUE recomputes ITEM.VALUE.TEXT through ItemValueChanged, which takes
    // the key from the list's current row.
    m_List.AddField(c_Value, ftString, 50)->SetOnChange([this](TMemField& _sender) {
        ItemValueChanged(_sender);
    });
    m_List.AddField(c_Text, ftString, 50);
    m_List.AddField(c_Extension, ftBoolean);
    // New rows start as non-extension rows; only input rows beyond the own inputs are set to true.
    m_List.SetOnNewRecord([](TMemTable& _table) { _table.SetFieldValue(c_Extension, false); });
    m_List.Open();

    m_Groups.AddField(QStringLiteral("VALUE"), ftInteger);
    m_Groups.AddField(QStringLiteral("CAPTION"), ftString, 50);
    m_Groups.Open();
    // One row for each group from 1 to c_StatusGroupCount; LocalizeGroups fills in CAPTION.
    for (int group = 1; group <= c_StatusGroupCount; ++group) {
        m_Groups.Append();
        m_Groups.SetFieldValue(QStringLiteral("VALUE"), group);
        m_Groups.Post();
    }
    LocalizeGroups();
}

TModuleStatus::~TModuleStatus()
{
    // Cleared so that the record handlers that check the flag leave the list alone while the
    // members are destroyed.
    m_ListReady = false;
}

void TModuleStatus::LocalizeGroups()
{
    m_Groups.DisableControls();
    // Group 3 is captioned with the text "StatusGroup3", or with that name itself when the text is
    // missing.
    for (m_Groups.First(); !m_Groups.Eof(); m_Groups.Next()) {
        m_Groups.Edit();
        m_Groups.SetFieldValue(QStringLiteral("CAPTION"),
            LocalizedByName(
                QStringLiteral("StatusGroup") + m_Groups.FieldValue(QStringLiteral("VALUE")).toString()));
        m_Groups.Post();
    }
    m_Groups.First();
    m_Groups.EnableControls();
}

void TModuleStatus::InitModuleStatus()
{
    // Reopening leaves the record without its row, so Value returns empty strings until new data
    // arrives.
    m_Record.Close();
    m_Record.Open();
}

QString TModuleStatus::InputCaption(int _index) const
{
    const QString name = m_Hooks.InputName ? m_Hooks.InputName(_index) : QString();
    if (!name.isEmpty())
        return name;
    // Used only when the hook gives no name. With c_OwnInputCount = N, index N gives "IN<N>" and
    // index N+2 gives "XIN2".
    return _index <= c_OwnInputCount ? QStringLiteral("IN%1").arg(_index)
                                     : QStringLiteral("XIN%1").arg(_index - c_OwnInputCount);
}

QString TModuleStatus::ReceiverCaption(int _receiver) const
{
    const QString caption = m_Hooks.ReceiverCaption ? m_Hooks.ReceiverCaption(_receiver) : QString();
    // Without a hook caption, receiver 2 uses the text "M2".
    return caption.isEmpty() ? LocalizedByName(QStringLiteral("M%1").arg(_receiver)) : caption;
}

void TModuleStatus::BuildModuleStatus2(bool _rebuild)
{
    m_List.DisableControls();
    // The flag stays false for the whole build, so record handlers skip the list meanwhile.
    m_ListReady = false;
    // A full build recreates the rows as input rows, receiver rows or keyed caption rows. Receiver
    // rows get no caption key, so the renewal below recognizes them by their key pattern.
    if (_rebuild || m_List.IsEmpty()) {
        m_List.Close();
        m_List.Open();
        for (const TStatusItemDefinition& item : StatusItemDefinitions()) {
            m_List.Append();
            m_List.SetFieldValue(c_Group, item.Group);
            m_List.SetFieldValue(c_Key, item.Key);
            if (item.InputIndex > 0) {
                m_List.SetFieldValue(c_Caption, InputCaption(item.InputIndex));
                m_List.SetFieldValue(c_CaptionKey, c_InputCaptionKey);
                m_List.SetFieldValue(c_CaptionIndex, QString::number(item.InputIndex));
                m_List.SetFieldValue(c_Extension, item.InputIndex > c_OwnInputCount);
            } else if (item.Receiver > 0) {
                m_List.SetFieldValue(c_Caption, ReceiverCaption(item.Receiver));
            } else {
                m_List.SetFieldValue(c_Caption, LocalizedByName(item.CaptionKey));
                m_List.SetFieldValue(c_CaptionKey, item.CaptionKey);
            }
            // The TAST row always carries this fixed text in parentheses.
            if (item.Key == u"TAST")
                m_List.SetFieldValue(c_Text, u'(' + Tr(Texts::CloudNotSupported) + u')');
            m_List.Post();
        }
    } else {
        // Renewal keeps the rows and values. A key such as "S3S" is captioned from receiver 3. An
        // input row keeps its caption when the hook has no name. Other keyed rows get their
        // localized text plus ITEM.CAPTION.INDEX, which is empty on non-input rows.
        for (m_List.First(); !m_List.Eof(); m_List.Next()) {
            const QString key = m_List.FieldValue(c_Key).toString();
            const QString captionKey = m_List.FieldValue(c_CaptionKey).toString();
            const QString index = m_List.FieldValue(c_CaptionIndex).toString();
            m_List.Edit();
            if (key.size() == 3 && key.startsWith(u'S') && key.endsWith(u'S'))
                m_List.SetFieldValue(c_Caption, ReceiverCaption(key.mid(1, 1).toInt()));
            else if (captionKey == c_InputCaptionKey) {
                const QString name = m_Hooks.InputName ? m_Hooks.InputName(index.toInt()) : QString();
                if (!name.isEmpty())
                    m_List.SetFieldValue(c_Caption, name);
            } else if (!captionKey.isEmpty())
                m_List.SetFieldValue(c_Caption, LocalizedByName(captionKey) + index);
            m_List.Post();
        }
    }
    m_List.First();
    m_ListReady = true;
    m_List.EnableControls();
}

void TModuleStatus::InitModuleStatus2()
{
    BuildModuleStatus2(false);
}

// Runs while the edited row is current, so the key read from m_List belongs to that row. When
// StatusValueText gives no text, the old text stays. When a step throws, both the error and the
// key and value are logged, and the text becomes "?".
void TModuleStatus::ItemValueChanged(TMemField& _sender)
{
    const QString key = m_List.FieldValue(c_Key).toString();
    const QString value = _sender.AsString();
    try {
        TStatusTextContext context;
        context.Mrssi = Value(QStringLiteral("MRSSI"));
        context.Mrssi1 = Value(QStringLiteral("MRSSI1"));
        context.Wifi = m_Hooks.IsWifi && m_Hooks.IsWifi();
        if (const std::optional<QString> text = StatusValueText(key, value, context))
            m_List.SetFieldValue(c_Text, *text);
    } catch (const std::exception& _exception) {
        Log(ltError, QStringLiteral("mdModuleStatus2ITEM_VALUEChange (dmMain)"),
            QString::fromLocal8Bit(_exception.what()));
        Log(ltError, QStringLiteral("mdModuleStatus2ITEM_VALUEChange (dmMain)"),
            QStringLiteral("Key: %1 Value: %2").arg(key, value));
        m_List.SetFieldValue(c_Text, QStringLiteral("?"));
    }
}

void TModuleStatus::SetItemValue(const QString& _key, const QString& _value)
{
    // An unknown key changes nothing. Locate makes the row current, which ItemValueChanged relies
    // on during the Post.
    if (!m_List.Locate(c_Key, _key))
        return;
    m_List.Edit();
    m_List.SetFieldValue(c_Value, _value);
    m_List.Post();
    // The TID hook receives the text that ItemValueChanged computed during the Post. Relay keys
    // (RE...) and E24D1 trigger the caption refresh.
    if (_key == u"TID" && m_Hooks.TidChanged)
        m_Hooks.TidChanged(m_List.FieldValue(c_Text).toString());
    if ((_key.startsWith(u"RE") || _key == u"E24D1") && m_Hooks.CaptionsChanged)
        m_Hooks.CaptionsChanged();
}

void TModuleStatus::UpdateListFor(const QString& _key, const QString& _value)
{
    // Tamper keys write to their input row, not to a row of their own. Example: TAM3 = "1" sets
    // the IN3 row to "2", and any other TAM3 value restores the IN3 row to the record's IN3 value.
    // TAMX1 is a bit field and is left to ExpansionBitsChanged.
    if (_key.startsWith(u"TAM") && _key != u"TAMX1") {
        const QString input = QStringLiteral("IN") + _key.mid(3);
        SetItemValue(input, _value == u"1" ? QStringLiteral("2") : Value(input));
        return;
    }
    SetItemValue(_key, _value);
}

void TModuleStatus::ExpansionBitsChanged()
{
    if (!m_ListReady)
        return;
    const quint32 inputs = Value(QStringLiteral("INX1")).toUInt();
    const quint32 tampers = Value(QStringLiteral("TAMX1")).toUInt();
    const QStringList values = ExpansionInputValues(inputs, tampers);
    m_List.DisableControls();
    // Entry b goes to row IN<c_OwnInputCount + 1 + b>, so entry 0 is the first expansion input.
    for (int bit = 0; bit < values.size(); ++bit)
        SetItemValue(QStringLiteral("IN%1").arg(bit + c_OwnInputCount + 1), values.at(bit));
    m_List.EnableControls();
}

void TModuleStatus::MrssiChanged(const QString& _field)
{
    if (!m_ListReady)
        return;
    // MRSSI belongs to the RFP row and MRSSI1 to the RFP1 row; the text combines that row's value
    // with the MRSSI value.
    const QString rowKey = _field == u"MRSSI" ? QStringLiteral("RFP") : QStringLiteral("RFP1");
    if (!m_List.Locate(c_Key, rowKey))
        return;
    const QString value = m_List.FieldValue(c_Value).toString();
    const bool wifi = m_Hooks.IsWifi && m_Hooks.IsWifi();
    m_List.Edit();
    m_List.SetFieldValue(c_Text, RssiText(value, Value(_field), wifi));
    m_List.Post();
}

void TModuleStatus::ExpansionIndicatorChanged()
{
    // Unlike the other record handlers, this one does not wait for m_ListReady. The indicator is
    // on when the configuration enables the board or E24D1 is "1".
    if (!m_Hooks.ExpansionIndicator)
        return;
    const bool enabled = m_Hooks.ExpansionEnabled && m_Hooks.ExpansionEnabled();
    m_Hooks.ExpansionIndicator(enabled || Value(QStringLiteral("E24D1")) == u"1");
}

QString TModuleStatus::Value(const QString& _key) const
{
    // Also the record being stored: its handlers read the values set so far.
    const TMemField* field = m_Record.FieldByName(_key);
    return field ? field->AsString() : QString();
}

QList<QPair<QString, QString>> TModuleStatus::RawValues() const
{
    QList<QPair<QString, QString>> values;
    // An empty record yields an empty list; null fields are skipped below.
    if (m_Record.IsEmpty())
        return values;
    for (int i = 0; i < m_Record.FieldCount(); ++i) {
        const TMemField* field = m_Record.Field(i);
        if (!field->IsNull())
            values.append({ field->FieldName(), field->AsString() });
    }
    return values;
}

int TModuleStatus::GetStatusSucces(const QString& _resultText)
{
    const QString sender = QStringLiteral("GetStatusSucces (dmMain)");
    // Example: "Q<1><2>" loses its '>' characters to become "Q<1<2", which splits into
    // ["Q","1","2"], so 2 values. A text without '<' gives 0 values.
    QString text = _resultText;
    text.remove(u'>');
    QStringList parts = text.split(u'<');
    // Part 0 is the echo of the query.
    const int values = int(parts.size()) - 1;
    const QStringList& keys = StatusAnswerKeys();
    // A count other than the two expected ones is only warned about; the answer is still stored as
    // far as it goes.
    if (values != c_StatusAnswerShortCount && values != c_StatusAnswerFullCount) {
        Log(ltWarning, sender,
            QStringLiteral("The status answer holds %1 values instead of %2 or %3%4")
                .arg(std::max(values, 0))
                .arg(c_StatusAnswerShortCount)
                .arg(c_StatusAnswerFullCount)
                .arg(values > c_StatusAnswerFullCount ? QStringLiteral(", the extra ones are ignored")
                                                      : QString()));
    }
    if (values <= 0 || _resultText.trimmed().isEmpty())
        return 0;
    // Values beyond the number of answer keys are ignored.
    const int used = std::min<int>(values, int(keys.size()));

    // The record first, as one post: a value that does not fit cancels it all.
    m_Record.Close();
    // Reopening has emptied the record, so a cancelled row leaves it empty rather than holding old
    // values.
    m_Record.Open();
    m_Record.Append();
    for (int i = 0; i < used; ++i) {
        TMemField* field = m_Record.FieldByName(keys.at(i));
        if (!field->SetAsString(parts.at(i + 1))) {
            const QString error = m_Record.LastError();
            m_Record.Cancel();
            Log(ltError, sender, QStringLiteral("ResultText = %1, %2\r\n").arg(_resultText, error));
            return 0;
        }
    }
    if (!m_Record.Post()) {
        Log(ltError, sender,
            QStringLiteral("ResultText = %1, %2\r\n").arg(_resultText, m_Record.LastError()));
        m_Record.Cancel();
        return 0;
    }
    m_List.DisableControls();
    // Each key is guarded on its own, so a failure on one list row does not stop the remaining
    // keys.
    for (int i = 0; i < used; ++i) {
        const QString& key = keys.at(i);
        try {
            UpdateListFor(key, parts.at(i + 1));
        } catch (const std::exception& _exception) {
            Log(ltError, sender,
                QStringLiteral("Key = %1 value = %2, %3")
                    .arg(key, parts.at(i + 1), QString::fromLocal8Bit(_exception.what())));
        }
    }
    // The bit fields' handlers ran while the record was new; the rows follow the posted values.
    ExpansionBitsChanged();
    m_List.First();
    m_List.EnableControls();
    // Returns the number of values stored, which is at most the number of answer keys.
    return used;
}

// Appends the single row when the record is empty and edits it otherwise. A conversion failure
// cancels the change and throws with the table's error, which the caller catches. An unknown key
// returns false, and the caller still updates the list.
bool TModuleStatus::StoreRecordValue(const QString& _key, const QString& _value)
{
    TMemField* field = m_Record.FieldByName(_key);
    if (!field)
        return false;
    if (m_Record.IsEmpty())
        m_Record.Append();
    else
        m_Record.Edit();
    if (!field->SetAsString(_value)) {
        const QString error = m_Record.LastError();
        m_Record.Cancel();
        throw std::runtime_error(error.toStdString());
    }
    return m_Record.Post();
}

bool TModuleStatus::ReceiveModuleStatusInformation(
    const QString& _tag, const QString& _information, int _accessLevel)
{
    if (_accessLevel <= 0)
        return false;
    // Example: "{TID=ABC}" splits into ["{TID","ABC}"], giving the key "TID" from after the '{'
    // and the value "ABC" once the last character is chopped. A value containing '=' produces
    // three parts and is rejected.
    const QStringList parts = _information.split(u'=');
    if (parts.size() != 2)
        return false;
    const qsizetype brace = parts.at(0).indexOf(u'{');
    if (brace < 0)
        return false;
    const QString key = parts.at(0).mid(brace + 1).toUpper();
    QString value = parts.at(1);
    value.chop(1);
    try {
        StoreRecordValue(key, value);
        UpdateListFor(key, value);
    } catch (const std::exception& _exception) {
        Log(ltWarning, QStringLiteral("ReceiveModuleStatusInformation (dmMain)"),
            QStringLiteral("%1 Tag: %2 Information: %3\r\n")
                .arg(QString::fromLocal8Bit(_exception.what()), _tag, _information));
        return false;
    }
    return true;
}

QList<TModuleStatus::TItem> TModuleStatus::Items() const
{
    QList<TItem> items;
    QHash<int, QString> groups;
    // Group captions are looked up by VALUE (column 0) and CAPTION (column 1). A row whose group
    // is missing gets an empty caption.
    for (int row = 0; row < m_Groups.TotalRecordCount(); ++row)
        groups.insert(m_Groups.StoredValue(row, 0).toInt(), m_Groups.StoredValue(row, 1).toString());
    const int group = m_List.FieldIndex(c_Group);
    const int caption = m_List.FieldIndex(c_Caption);
    const int key = m_List.FieldIndex(c_Key);
    const int value = m_List.FieldIndex(c_Value);
    const int text = m_List.FieldIndex(c_Text);
    const int extension = m_List.FieldIndex(c_Extension);
    // Stored rows are read by index, so the list cursor is not moved.
    for (int row = 0; row < m_List.TotalRecordCount(); ++row) {
        TItem item;
        item.Group = m_List.StoredValue(row, group).toInt();
        item.GroupCaption = groups.value(item.Group);
        item.Caption = m_List.StoredValue(row, caption).toString();
        item.Key = m_List.StoredValue(row, key).toString();
        item.Value = m_List.StoredValue(row, value).toString();
        item.Text = m_List.StoredValue(row, text).toString();
        item.Extension = m_List.StoredValue(row, extension).toBool();
        items.append(item);
    }
    return items;
}

std::optional<TModuleStatus::TItem> TModuleStatus::Item(const QString& _key) const
{
    // Builds the full list on every call and returns the first row with the key.
    for (const TItem& item : Items())
        if (item.Key == _key)
            return item;
    return std::nullopt;
}
