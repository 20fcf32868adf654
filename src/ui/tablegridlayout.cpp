// The grid's layout: column order, widths and sorting, kept over resets of the table, saved and
// restored by the window.
#include "ui/filterheader.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QHeaderView>
#include <QSortFilterProxyModel>

void TTableGrid::CreateLayoutActions()
{
    m_ActBestFit = new QAction(this);
    m_ActBestFit->setObjectName(QStringLiteral("actBestFit"));
    connect(m_ActBestFit, &QAction::triggered, this, &TTableGrid::FitColumnsToContents);
    addAction(m_ActBestFit);
    m_ActAutoWidth = new QAction(this);
    m_ActAutoWidth->setObjectName(QStringLiteral("actAutoWidth"));
    m_ActAutoWidth->setCheckable(true);
    m_ActAutoWidth->setChecked(m_AutoWidth);
    connect(m_ActAutoWidth, &QAction::toggled, this, &TTableGrid::SetAutoColumnWidth);
    addAction(m_ActAutoWidth);
}

// Sets every section's resize mode from m_AutoWidth alone: ResizeToContents while widths follow
// the contents, Interactive otherwise, so the user can drag them.
void TTableGrid::ApplyResizeModes()
{
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(m_AutoWidth ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

// The action's check is set only when it differs, so its toggled signal, which calls back here,
// comes back at most once with the same value. Widths are read before ApplyResizeModes and written
// back after, so turning auto width off leaves each column as wide as it was.
void TTableGrid::SetAutoColumnWidth(bool _on)
{
    const bool changed = m_AutoWidth != _on;
    m_AutoWidth = _on;
    if (m_ActAutoWidth->isChecked() != _on)
        m_ActAutoWidth->setChecked(_on);
    // Switched off, the columns keep the widths they had, from which the user goes on.
    std::vector<int> widths;
    QHeaderView* header = horizontalHeader();
    if (changed && !_on)
        for (int section = 0; section < header->count(); ++section)
            widths.push_back(header->sectionSize(section));
    ApplyResizeModes();
    for (size_t section = 0; section < widths.size(); ++section)
        header->resizeSection(int(section), widths.at(section));
}

// While widths follow the contents, ResizeToContents already sizes the columns, so a single fit
// has nothing to do.
void TTableGrid::FitColumnsToContents()
{
    if (m_AutoWidth)
        return;
    resizeColumnsToContents();
}

TTableGrid::TLayout TTableGrid::Layout() const
{
    return { horizontalHeader()->saveState(), m_AutoWidth };
}

// If the saved state is empty, is refused by the header, or leaves a column count unlike the
// proxy's, the state read just before is put back and nothing else changes.
bool TTableGrid::RestoreLayout(const TLayout& _layout)
{
    QHeaderView* header = horizontalHeader();
    const QByteArray before = header->saveState();
    if (_layout.Header.isEmpty() || !header->restoreState(_layout.Header)
        || header->count() != m_Proxy->columnCount()) {
        header->restoreState(before);
        return false;
    }
    // The flag is set to the opposite so SetAutoColumnWidth sees a change. With AutoWidth false it
    // turns true here, and the call with false then keeps the widths the restored state brought.
    m_AutoWidth = !_layout.AutoWidth;
    SetAutoColumnWidth(_layout.AutoWidth);
    // The header shows the order it had; the rows follow it.
    m_Proxy->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // Sections may have moved and changed width, so the filter editors are placed again.
    m_Header->PlaceEditors();
    FollowTable();
    return true;
}

// Sorting by -1 gives the proxy's rows back in the table's own order, and the cleared indicator
// shows no sorted column.
void TTableGrid::ResetLayout()
{
    QHeaderView* header = horizontalHeader();
    for (int section = 0; section < header->count(); ++section)
        header->showSection(section);
    SetAutoColumnWidth(true);
    ArrangeColumns();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_Proxy->sort(-1, Qt::AscendingOrder);
    m_Header->PlaceEditors();
    FollowTable();
}

void TTableGrid::KeepArrangement()
{
    // A closed table shows no columns; the arrangement from before stays the one to restore.
    if (horizontalHeader()->count() > 0)
        m_KeptArrangement = horizontalHeader()->saveState();
}

// If the kept state fits the new columns it is used, otherwise the page's arrangement. Either way
// the resize mode is set again from m_AutoWidth, whatever the restored state holds.
void TTableGrid::RestoreArrangement()
{
    QHeaderView* header = horizontalHeader();
    if (header->count() == 0)
        return;
    if (!m_KeptArrangement.isEmpty() && header->restoreState(m_KeptArrangement)
        && header->count() == m_Proxy->columnCount()) {
        ApplyResizeModes();
        return;
    }
    ArrangeColumns();
    ApplyResizeModes();
}
