/*
 * Keeps the selectable time zones in a memory table whose columns are ID, NAME and the twelve rule
 * integers, in that order. Load opens the table and fills it from the .tzi file only while it is
 * empty. Localize rewrites NAME from the localizer text "TimeZone<ID>". Find reads stored rows by
 * column position to build a TTimeZoneRule, so it depends on the column order the constructor sets
 * up.
 */
#include "model/settings/timezones.h"

#include "common/localizer.h"
#include "files/memdatafile.h"

#include <array>

namespace {

const QString c_Id = QStringLiteral("ID");
const QString c_Name = QStringLiteral("NAME");

// Same order as the rule members of TTimeZoneRule after m_Name; Find copies the values by
// position.
constexpr std::array c_RuleFields { "STD_BIAS", "STD_MONTH", "STD_DAY_OF_WEEK", "STD_DAY", "STD_HOUR",
    "STD_MIN", "DLT_BIAS", "DLT_MONTH", "DLT_DAY_OF_WEEK", "DLT_DAY", "DLT_HOUR", "DLT_MIN" };

} // namespace

TTimeZones::TTimeZones()
    : m_Table(std::make_unique<TMemTable>(QStringLiteral("mdTimeZones")))
{
    m_Table->AddField(c_Id, ftInteger);
    m_Table->AddField(c_Name, ftString, 100);
    for (const char* name : c_RuleFields)
        m_Table->AddField(QString::fromLatin1(name), ftInteger);
    // Rows are kept ordered by STD_BIAS.
    m_Table->SetSortField(QStringLiteral("STD_BIAS"), true);
}

TTimeZones::~TTimeZones() = default;

bool TTimeZones::Load(const QString& _fileName, QString* _error)
{
    if (!m_Table->Active())
        m_Table->Open();
    // A filled table returns true without reading the file, so a later Load, even of another file,
    // keeps the first rows.
    if (!m_Table->IsEmpty())
        return true;
    if (!LoadMemdataFromFile(*m_Table, _fileName, QString(), QString(), _error))
        return false;
    // The new rows are named at once in the language in use.
    Localize();
    return true;
}

void TTimeZones::Localize()
{
    // Nothing to do before Load opened the table or when it has no rows.
    if (!m_Table->Active() || m_Table->IsEmpty())
        return;
    // Controls are disabled and the bookmark is restored so that the walk over all rows does not
    // move the visible current row.
    m_Table->DisableControls();
    const qint64 current = m_Table->Bookmark();
    for (m_Table->First(); !m_Table->Eof(); m_Table->Next()) {
        const int id = m_Table->FieldValue(c_Id).toInt();
        const std::optional<QString> name = TLocalizer::Instance().Text(QStringLiteral("TimeZone%1").arg(id));
        // A zone without a text keeps its current NAME, either from the file or from an earlier
        // language.
        if (!name)
            continue;
        m_Table->Edit();
        m_Table->SetFieldValue(c_Name, *name);
        m_Table->Post();
    }
    m_Table->GotoBookmark(current);
    m_Table->EnableControls();
}

std::optional<TTimeZoneRule> TTimeZones::Find(int _id) const
{
    // Stored records are read directly, so the cursor does not move. Column 0 is ID, 1 is NAME,
    // and 2 to 13 are the rules. The first row with the ID wins, and an unloaded table gives
    // nullopt.
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        if (m_Table->StoredValue(record, 0).toInt() != _id)
            continue;
        std::array<int, c_RuleFields.size()> values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = m_Table->StoredValue(record, int(i) + 2).toInt();
        return TTimeZoneRule { _id, m_Table->StoredValue(record, 1).toString(), values[0], values[1],
            values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9],
            values[10], values[11] };
    }
    return std::nullopt;
}
