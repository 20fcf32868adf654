/*
 * Holds the Contact ID code list in a memory table and filters it by event type. The constructor
 * defines four string fields and installs a row filter that reads m_CidListFilter each time a row
 * is checked, so SetCidListFilter only changes that member and makes the table apply it again.
 * Load fills the table from file only while it is empty, then Localize rewrites every caption.
 * Codes reads stored rows directly, whatever the table's filter and cursor show.
 */
#include "model/cidlist/cidlist.h"

#include "common/localizer.h"
#include "core/logger.h"
#include "files/memdatafile.h"

#include <QFileInfo>

namespace {
const QString c_Sender = QStringLiteral("LoadCidList (dmMain)");
const QString c_Type = QStringLiteral("TYPE");
} // namespace

// clfNone, and any value not listed, lets every row pass. For example, clfNewEvent with type "3"
// returns false.
bool CidTypePasses(TCidListFilter _filter, const QString& _type)
{
    switch (_filter) {
    case clfNewEvent:
        return _type == u"1";
    case clfRecovery:
        return _type == u"3";
    case clfNone:
        break;
    }
    return true;
}

TCidListFilter CidListFilterForEventType(const QString& _eventType)
{
    if (_eventType == u"1")
        return clfNewEvent;
    if (_eventType == u"3")
        return clfRecovery;
    return clfNone;
}

QList<TCidCode> TCidList::Codes(TCidListFilter _filter) const
{
    QList<TCidCode> codes;
    if (!m_Table.Active())
        return codes;
    const int id = m_Table.FieldIndex(QStringLiteral("ID"));
    const int code = m_Table.FieldIndex(QStringLiteral("CODE"));
    const int caption = m_Table.FieldIndex(QStringLiteral("CAPTION"));
    const int type = m_Table.FieldIndex(c_Type);
    // StoredValue by record index bypasses the table's filter, so this works over every row.
    for (int record = 0; record < m_Table.TotalRecordCount(); ++record) {
        const QString rowType = m_Table.StoredValue(record, type).toString();
        if (CidTypePasses(_filter, rowType))
            codes.append(
                { m_Table.StoredValue(record, id).toString(), m_Table.StoredValue(record, code).toString(),
                    m_Table.StoredValue(record, caption).toString(), rowType });
    }
    return codes;
}

TCidList::TCidList()
    : m_Table(QStringLiteral("mdCidList"))
{
    m_Table.AddField(QStringLiteral("ID"), ftString, 4);
    m_Table.AddField(QStringLiteral("CODE"), ftString, 3);
    m_Table.AddField(QStringLiteral("CAPTION"), ftString, 50);
    m_Table.AddField(c_Type, ftString, 1);
    // The lambda captures this; TCidList cannot be copied, so the pointer stays with the object
    // that owns the table.
    m_Table.SetFilter([this](const TMemTable& _table) {
        return CidTypePasses(m_CidListFilter, _table.FieldValue(c_Type).toString());
    });
}

bool TCidList::Load(const QString& _fileName, QString* _error)
{
    if (!m_Table.Active())
        m_Table.Open();
    // A filled table is never reloaded, so a second Load only refreshes the captions.
    if (m_Table.TotalRecordCount() == 0) {
        if (!QFileInfo::exists(_fileName)) {
            // The operation dialog still works: its code is then typed by hand.
            Log(ltWarning, c_Sender,
                QStringLiteral("%1 is missing, the Contact ID list is empty").arg(_fileName));
            return true;
        }
        QString error;
        if (!LoadMemdataFromFile(m_Table, _fileName, QStringLiteral("CAPTION"), QString(), &error)) {
            Log(ltError, c_Sender, QStringLiteral("%1: %2").arg(_fileName, error));
            if (_error)
                *_error = error;
            return false;
        }
    }
    Localize();
    return true;
}

void TCidList::Localize()
{
    if (!m_Table.Active())
        return;
    // Filtering is switched off so every row gets its caption, not only the visible ones; the
    // earlier state is restored after the loop.
    m_Table.CheckBrowseMode();
    m_Table.DisableControls();
    const bool filtered = m_Table.Filtered();
    m_Table.SetFiltered(false);
    for (m_Table.First(); !m_Table.Eof(); m_Table.Next()) {
        const QString name = QStringLiteral("Cid") + m_Table.FieldValue(QStringLiteral("ID")).toString();
        m_Table.Edit();
        // An ID with no localized text gets an empty caption.
        m_Table.SetFieldValue(
            QStringLiteral("CAPTION"), TLocalizer::Instance().Text(name).value_or(QString()));
        m_Table.Post();
    }
    m_Table.SetFiltered(filtered);
    m_Table.First();
    m_Table.EnableControls();
}

void TCidList::SetCidListFilter(TCidListFilter _filter)
{
    // Switching filtering off and on makes the table apply the new value; filtering ends up on
    // even if it was off before.
    m_Table.SetFiltered(false);
    m_CidListFilter = _filter;
    m_Table.SetFiltered(true);
}
