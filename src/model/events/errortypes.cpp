/*
 * Holds the fixed list of error types a service event can name, and copies it into a memory table
 * with captions in the current language. Init must run before Types or Find return anything,
 * because both read the table, not the static rows. Codes and IsRecovering read only constants, so
 * they work without Init.
 */
#include "model/events/errortypes.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"

namespace {

// Caption refers to a text, not a translation; it is translated each time Init runs.
struct TErrorTypeRow
{
    int Id;
    const char* Code;
    const TLocalizedText& Caption;
    const char* Cid;
    const char* Partition;
    const char* Zone;
};

// The array order is the table order that Types returns. The ids are not consecutive, so an id is
// not a row number.
const TErrorTypeRow c_Rows[] = {
    { 1, "GSMA", Texts::GsmErrorA, "351", "01", "000" },
    { 2, "GSMB", Texts::GsmErrorB, "351", "02", "000" },
    { 3, "NWA", Texts::NwErrorA, "363", "01", "000" },
    { 4, "NWB", Texts::NwErrorB, "363", "02", "000" },
    { 5, "PWR", Texts::PwrError, "302", "00", "000" },
    { 18, "TST", Texts::TestReport, "602", "00", "000" },
    { 23, "E24D", Texts::E24DError, "333", "00", "000" },
};

} // namespace

// The field order matters: Types reads the fields by position (0 CAPTION, 1 CODE, 2 ID, 3 CID, 4
// PARTITION, 5 ZONE).
TErrorTypes::TErrorTypes()
    : m_Table(std::make_unique<TMemTable>(QStringLiteral("mdErrorTypes")))
{
    m_Table->AddField(QStringLiteral("CAPTION"), ftString, 50);
    m_Table->AddField(QStringLiteral("CODE"), ftString, 5);
    m_Table->AddField(QStringLiteral("ID"), ftInteger);
    m_Table->AddField(QStringLiteral("CID"), ftString, 3);
    m_Table->AddField(QStringLiteral("PARTITION"), ftString, 2);
    m_Table->AddField(QStringLiteral("ZONE"), ftString, 3);
}

TErrorTypes::~TErrorTypes() = default;

void TErrorTypes::Init()
{
    // Closing and reopening empties the table, so a second Init replaces the rows instead of
    // adding to them.
    m_Table->Close();
    m_Table->Open();
    for (const TErrorTypeRow& row : c_Rows) {
        m_Table->Append();
        m_Table->SetFieldValue(QStringLiteral("CAPTION"), Tr(row.Caption));
        m_Table->SetFieldValue(QStringLiteral("CODE"), QString::fromLatin1(row.Code));
        m_Table->SetFieldValue(QStringLiteral("ID"), row.Id);
        m_Table->SetFieldValue(QStringLiteral("CID"), QString::fromLatin1(row.Cid));
        m_Table->SetFieldValue(QStringLiteral("PARTITION"), QString::fromLatin1(row.Partition));
        m_Table->SetFieldValue(QStringLiteral("ZONE"), QString::fromLatin1(row.Zone));
        m_Table->Post();
    }
    m_Table->First();
}

QList<TErrorType> TErrorTypes::Types() const
{
    QList<TErrorType> types;
    for (int row = 0; row < m_Table->RecordCount(); ++row) {
        const auto text = [&](int _field) { return m_Table->RowValue(row, _field).toString(); };
        // The positions follow the AddField order in the constructor and are rearranged into
        // TErrorType's order: id, code, caption, cid, partition, zone.
        types.append({ m_Table->RowValue(row, 2).toInt(), text(1), text(0), text(3), text(4), text(5) });
    }
    return types;
}

std::optional<TErrorType> TErrorTypes::Find(const QString& _code) const
{
    for (const TErrorType& type : Types())
        if (type.Code == _code)
            return type;
    return std::nullopt;
}

// Reads the static rows, so the result is the same before Init and does not depend on the
// language.
QStringList TErrorTypes::Codes()
{
    QStringList codes;
    for (const TErrorTypeRow& row : c_Rows)
        codes << QString::fromLatin1(row.Code);
    return codes;
}

bool TErrorTypes::IsRecovering(const QString& _code)
{
    // Every code except TST recovers.
    static const QStringList recovering { QStringLiteral("GSMA"), QStringLiteral("GSMB"),
        QStringLiteral("NWA"), QStringLiteral("NWB"), QStringLiteral("PWR"), QStringLiteral("E24D") };
    return recovering.contains(_code);
}
