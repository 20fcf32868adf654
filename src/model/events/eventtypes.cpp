/*
 * Fills a lookup table with the two event types and their translated captions. Caption reads the
 * table by column position.
 */
#include "model/events/eventtypes.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"

TEventTypes::TEventTypes(const QString& _memTableName)
    : m_Table(std::make_unique<TMemTable>(_memTableName))
{
    m_Table->AddField(QStringLiteral("ID"), ftString, 4);
    m_Table->AddField(QStringLiteral("CAPTION"), ftString, 50);
}

TEventTypes::~TEventTypes() = default;

void TEventTypes::Init()
{
    // Reopening empties the table, so running Init after a change of language replaces the
    // captions instead of adding rows.
    m_Table->Close();
    m_Table->Open();
    const struct
    {
        const char* Id;
        const TLocalizedText& Caption;
    } rows[] = { { "1", Texts::NewEvent }, { "3", Texts::Recovery } };
    for (const auto& row : rows) {
        m_Table->Append();
        m_Table->SetFieldValue(QStringLiteral("ID"), QString::fromLatin1(row.Id));
        m_Table->SetFieldValue(QStringLiteral("CAPTION"), Tr(row.Caption));
        m_Table->Post();
    }
    m_Table->First();
}

QString TEventTypes::Caption(const QString& _id) const
{
    // Column 0 is ID and column 1 is CAPTION, following the AddField order in the constructor.
    // Before Init, or for an unknown id, the result is empty.
    for (int row = 0; row < m_Table->RecordCount(); ++row)
        if (m_Table->RowValue(row, 0).toString() == _id)
            return m_Table->RowValue(row, 1).toString();
    return QString();
}
