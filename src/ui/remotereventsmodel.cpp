/*
 * Presents the program event list as a two-column table model of time and event. It never re-reads
 * the list. The observer it installs on the list signals inserted rows whenever the list's count
 * grows past m_Shown. The destructor removes that observer, so the list has no callback into a
 * destroyed model.
 */
#include "ui/remotereventsmodel.h"

#include "common/localizedtexts.h"
#include "model/remoterevents.h"

TRemoterEventsModel::TRemoterEventsModel(TRemoterEvents& _events, QObject* _parent)
    : QAbstractTableModel(_parent)
    , m_Events(_events)
    , m_Shown(int(_events.Count()))
{
    // The row passed in is ignored. Only the new count matters, so one call can cover several
    // appended rows, and a count that did not grow changes nothing.
    m_Events.SetObserver([this](const TRemoterEvents::TRow&) {
        const int count = int(m_Events.Count());
        if (count <= m_Shown)
            return;
        // Example: with 5 rows shown and a count of 8, rows 5 to 7 are announced.
        beginInsertRows(QModelIndex(), m_Shown, count - 1);
        m_Shown = count;
        endInsertRows();
    });
}

TRemoterEventsModel::~TRemoterEventsModel()
{
    m_Events.SetObserver({});
}

int TRemoterEventsModel::rowCount(const QModelIndex& _parent) const
{
    return _parent.isValid() ? 0 : m_Shown;
}

int TRemoterEventsModel::columnCount(const QModelIndex& _parent) const
{
    return _parent.isValid() ? 0 : 2;
}

QVariant TRemoterEventsModel::data(const QModelIndex& _index, int _role) const
{
    // Only display and tooltip roles carry data. Both return the same text.
    if (!_index.isValid() || _index.row() >= m_Shown
        || (_role != Qt::DisplayRole && _role != Qt::ToolTipRole))
        return QVariant();
    const TRemoterEvents::TRow row = m_Events.Row(size_t(_index.row()));
    if (_index.column() == 0)
        return row.Timestamp.toString(Tr(Texts::DateTimeFormat));
    return row.Event;
}

QVariant TRemoterEventsModel::headerData(int _section, Qt::Orientation _orientation, int _role) const
{
    if (_role != Qt::DisplayRole || _orientation != Qt::Horizontal)
        return QVariant();
    return _section == 0 ? Tr(Texts::ColumnTime) : Tr(Texts::ColumnEvent);
}

void TRemoterEventsModel::Localize()
{
    // Only the header titles depend on the language, so only headers 0 to 1 are signalled.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 1);
}
