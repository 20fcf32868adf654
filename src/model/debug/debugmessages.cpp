/*
 * Holds the module's debug frames in mdDebug and a fixed tag table, mdDebugTypes, whose IDs 0 to 3
 * follow c_TypeKeys. ReceiveDebugInformation appends one row per frame with its arrival time, type
 * ID, text and numeric identifier. It masks modem traffic before storing or logging it and drops
 * the oldest row once the table is over c_MaxRows. Captions for the tags come from localized texts
 * and fall back to the KEY.
 */
#include "model/debug/debugmessages.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/debug/atcredentialmask.h"

namespace {
const QString c_Arrived = QStringLiteral("ARRIVED");
const QString c_Type = QStringLiteral("TYPE");
const QString c_Event = QStringLiteral("EVENT");
const QString c_Identifier = QStringLiteral("IDENTIFIER");
const QString c_Id = QStringLiteral("ID");
const QString c_Key = QStringLiteral("KEY");
const QString c_Caption = QStringLiteral("CAPTION");
// This order fixes the IDs: DEBUG 0, MSG 1, GSMA 2, GSMB 3.
const char* const c_TypeKeys[] = { "DEBUG", "MSG", "GSMA", "GSMB" };
// EVENT's field width; stored text is cut to this length.
constexpr int c_EventLength = 500;
} // namespace

TDebugMessages::TDebugMessages()
    : m_Debug(QStringLiteral("mdDebug"))
    , m_Types(QStringLiteral("mdDebugTypes"))
{
    m_Debug.AddField(c_Arrived, ftDateTime);
    m_Debug.AddField(c_Type, ftInteger);
    m_Debug.AddField(c_Event, ftString, c_EventLength);
    m_Debug.AddField(c_Identifier, ftInteger);
    // Each new row starts at the current time; ReceiveDebugInformation overwrites it when given a
    // valid _arrived.
    m_Debug.SetOnNewRecord(
        [](TMemTable& _table) { _table.SetFieldValue(c_Arrived, QDateTime::currentDateTime()); });
    m_Debug.Open();

    m_Types.AddField(c_Id, ftInteger);
    m_Types.AddField(c_Key, ftString, 10);
    m_Types.AddField(c_Caption, ftString, 25);
    m_Types.Open();
    InitDebugTypes();
}

TDebugMessages::~TDebugMessages() = default;

void TDebugMessages::InitDebugTypes()
{
    m_Types.DisableControls();
    // Emptying the table first keeps repeated calls from adding the tags twice.
    m_Types.Close();
    m_Types.Open();
    int id = 0;
    for (const char* key : c_TypeKeys) {
        m_Types.Append();
        m_Types.SetFieldValue(c_Id, id++);
        m_Types.SetFieldValue(c_Key, QString::fromLatin1(key));
        m_Types.Post();
    }
    LocalizeTypes();
    m_Types.EnableControls();
}

void TDebugMessages::LocalizeTypes()
{
    m_Types.DisableControls();
    for (m_Types.First(); !m_Types.Eof(); m_Types.Next()) {
        // Text names count from 1, so MSG (ID 1) looks up "KnownDebugTag2".
        const TLocalizedText* text
            = FindText(QStringLiteral("KnownDebugTag%1").arg(m_Types.FieldValue(c_Id).toInt() + 1));
        m_Types.Edit();
        m_Types.SetFieldValue(c_Caption, text ? Tr(*text) : m_Types.FieldValue(c_Key).toString());
        m_Types.Post();
    }
    m_Types.First();
    m_Types.EnableControls();
}

void TDebugMessages::InitDebug(bool _refillTypes)
{
    m_Debug.DisableControls();
    m_Debug.Close();
    m_Debug.Open();
    m_Debug.EnableControls();
    if (_refillTypes)
        InitDebugTypes();
}

int TDebugMessages::GetIdOfDebugType(const QString& _key) const
{
    const int id = m_Types.FieldIndex(c_Id);
    const int key = m_Types.FieldIndex(c_Key);
    for (int row = 0; row < m_Types.TotalRecordCount(); ++row)
        if (m_Types.StoredValue(row, key).toString() == _key)
            return m_Types.StoredValue(row, id).toInt();
    // 0 is also DEBUG's own ID, so an unknown key gets the same type as DEBUG.
    return 0;
}

QStringList TDebugMessages::DebugTagList() const
{
    QStringList tags;
    const int key = m_Types.FieldIndex(c_Key);
    for (int row = 0; row < m_Types.TotalRecordCount(); ++row)
        tags.append(m_Types.StoredValue(row, key).toString());
    return tags;
}

QString TDebugMessages::GetDebugTags() const
{
    return DebugTagList().join(u',');
}

bool TDebugMessages::ReceiveDebugInformation(const QString& _tag, const QString& _information,
    const QDateTime& _arrived, int _idOfDebugType, bool _unlimited, int _accessLevel)
{
    if (_accessLevel <= 0)
        return false;
    // The identifier is read from the unmasked text, between the first '(' and the first ')'.
    const qsizetype open = _information.indexOf(u'(');
    const qsizetype close = _information.indexOf(u')');
    m_Debug.CheckBrowseMode();
    m_Debug.DisableControls();
    m_Debug.Append();
    if (_arrived.isValid())
        m_Debug.SetFieldValue(c_Arrived, _arrived);
    // A negative ID is looked up from the tag in upper case; an unknown tag gives 0.
    m_Debug.SetFieldValue(c_Type, _idOfDebugType < 0 ? GetIdOfDebugType(_tag.toUpper()) : _idOfDebugType);
    // The modems' traffic may carry the SIM PIN and the APN's credentials.
    const bool modem = _tag.compare(QStringLiteral("GSMA"), Qt::CaseInsensitive) == 0
        || _tag.compare(QStringLiteral("GSMB"), Qt::CaseInsensitive) == 0;
    const QString information = modem ? MaskAtCredentials(_information) : _information;
    // The ')' is searched again in the masked text because masking can change lengths. For
    // example, "(42)AT+CPIN="1234"" from GSMA stores the event AT+CPIN="***" with identifier 42.
    const qsizetype maskedClose = information.indexOf(u')');
    m_Debug.SetFieldValue(
        c_Event, (maskedClose < 0 ? information : information.mid(maskedClose + 1)).left(c_EventLength));
    bool ok = false;
    // Needs a ')' after the '('; text between them that is not a number leaves ok false and stores
    // 0.
    const int identifier
        = open >= 0 && close > open ? _information.mid(open + 1, close - open - 1).toInt(&ok) : 0;
    m_Debug.SetFieldValue(c_Identifier, ok ? identifier : 0);
    m_Debug.Post();
    if (m_ModuleLogger)
        m_ModuleLogger->LogSimple(_tag + QStringLiteral(": ") + information);
    // At most one row, the first, is removed per frame. After an unlimited stretch, a table over
    // the cap shrinks by one row per capped frame.
    if (!_unlimited && m_Debug.RecordCount() > c_MaxRows) {
        m_Debug.First();
        m_Debug.Delete();
        m_Debug.Last();
    }
    m_Debug.EnableControls();
    return true;
}
