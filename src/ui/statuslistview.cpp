/*
 * Mirrors a status TMemTable as a two-column tree. Top-level sections are groups keyed by
 * GROUP.INDEX, and their children hold the table row number and the row's key. Structural changes
 * (reset, insert, remove, fields) only schedule a queued rebuild, so a burst of them is rebuilt
 * once. A changed row refills just its own line, unless a rebuild is pending or the row moved to
 * another group. m_Folded records the groups the user collapsed, and Rebuild applies it again. Key
 * lookups, GroupText and Localize read the items as they are shown now.
 */
#include "ui/statuslistview.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"

#include <QHeaderView>

namespace {

// Field names of the status table that the view reads.
const QString c_Group = QStringLiteral("GROUP.INDEX");
const QString c_Caption = QStringLiteral("ITEM.CAPTION");
const QString c_Key = QStringLiteral("ITEM.KEY");
const QString c_ValueText = QStringLiteral("ITEM.VALUE.TEXT");
// The table row a line shows, and the group a section stands for.
constexpr int c_RowRole = Qt::UserRole;
// c_RowRole holds the table row in column 0 and the row's key text in column 1, which ItemOfKey
// compares. The same role id means different things in the two columns.
constexpr int c_GroupRole = Qt::UserRole + 1;

} // namespace

TStatusListView::TStatusListView(TMemTable& _list, TGroupCaption _groupCaption, QWidget* _parent)
    : QTreeWidget(_parent)
    , m_List(_list)
    , m_GroupCaption(std::move(_groupCaption))
{
    setColumnCount(2);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // The first column starts 260 pixels wide and can be resized by the user. The value column
    // fills the rest.
    header()->resizeSection(0, 260);

    connect(&m_List, &TMemTable::TableReset, this, &TStatusListView::ScheduleRebuild);
    connect(&m_List, &TMemTable::RowInserted, this, &TStatusListView::ScheduleRebuild);
    connect(&m_List, &TMemTable::RowRemoved, this, &TStatusListView::ScheduleRebuild);
    connect(&m_List, &TMemTable::FieldsChanged, this, &TStatusListView::ScheduleRebuild);
    // A single changed row is handled directly, without waiting for a rebuild.
    connect(&m_List, &TMemTable::RowChanged, this, &TStatusListView::RenewRow);
    // Folding is recorded per group number, not per item, so it survives the items being cleared
    // and made again.
    connect(this, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem* _item) { m_Folded.insert(_item->data(0, c_GroupRole).toInt()); });
    connect(this, &QTreeWidget::itemExpanded, this,
        [this](QTreeWidgetItem* _item) { m_Folded.erase(_item->data(0, c_GroupRole).toInt()); });
    Localize();
    Rebuild();
}

void TStatusListView::ScheduleRebuild()
{
    // A rebuild of the list adds its 60 rows one by one; the view is built once, after them.
    if (m_RebuildScheduled)
        return;
    m_RebuildScheduled = true;
    // The queued call runs once control is back in the event loop, after the table has finished
    // its burst of changes.
    QMetaObject::invokeMethod(this, &TStatusListView::Rebuild, Qt::QueuedConnection);
}

void TStatusListView::Rebuild()
{
    m_RebuildScheduled = false;
    // Rebuild works from a copy and writes it back at the end. Clearing and expanding items can
    // raise the collapse and expand signals, and this keeps those from changing the user's record.
    const std::set<int> folded = m_Folded;
    // Painting is held off while every item is replaced.
    setUpdatesEnabled(false);
    clear();
    const int groupField = m_List.FieldIndex(c_Group);
    QTreeWidgetItem* section = nullptr;
    // If the table is inactive or has no GROUP.INDEX field, no rows are added and the view stays
    // empty.
    for (int row = 0; m_List.Active() && groupField >= 0 && row < m_List.RecordCount(); ++row) {
        const int group = m_List.RowValue(row, groupField).toInt();
        // A group's rows need not be adjacent, so when the group changes the existing sections are
        // searched first. Rows with groups 1, 2, 1 give two sections, and the third row joins the
        // first section.
        if (!section || section->data(0, c_GroupRole).toInt() != group) {
            section = nullptr;
            for (int i = 0; i < topLevelItemCount() && !section; ++i)
                if (topLevelItem(i)->data(0, c_GroupRole).toInt() == group)
                    section = topLevelItem(i);
        }
        if (!section) {
            section = new QTreeWidgetItem(this);
            section->setData(0, c_GroupRole, group);
            // Without a caption function the section shows its group number.
            section->setText(0, m_GroupCaption ? m_GroupCaption(group) : QString::number(group));
            section->setFirstColumnSpanned(true);
            QFont font = section->font(0);
            font.setBold(true);
            section->setFont(0, font);
            // With ItemIsEnabled alone a section cannot be selected, so single selection always
            // lands on a row.
            section->setFlags(Qt::ItemIsEnabled);
        }
        auto* item = new QTreeWidgetItem(section);
        item->setData(0, c_RowRole, row);
        FillItem(item, row);
    }
    // New sections start collapsed. Every group the user did not fold is opened.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = topLevelItem(i);
        group->setExpanded(!folded.contains(group->data(0, c_GroupRole).toInt()));
    }
    m_Folded = folded;
    setUpdatesEnabled(true);
}

void TStatusListView::FillItem(QTreeWidgetItem* _item, int _row) const
{
    _item->setText(0, m_List.RowDisplayText(_row, m_List.FieldIndex(c_Caption)));
    _item->setText(1, m_List.RowDisplayText(_row, m_List.FieldIndex(c_ValueText)));
    // The key is stored as item data rather than shown, for ItemOfKey.
    _item->setData(1, c_RowRole, m_List.RowDisplayText(_row, m_List.FieldIndex(c_Key)));
}

void TStatusListView::RenewRow(int _row)
{
    // A pending rebuild will make every line again, so refilling one now would be wasted.
    if (m_RebuildScheduled)
        return;
    // Finds the line by its stored table row, with a linear search through every section.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = topLevelItem(i);
        for (int child = 0; child < group->childCount(); ++child) {
            QTreeWidgetItem* item = group->child(child);
            if (item->data(0, c_RowRole).toInt() != _row)
                continue;
            // A row that moved to another group needs the whole view again.
            if (m_List.RowValue(_row, m_List.FieldIndex(c_Group)).toInt()
                != group->data(0, c_GroupRole).toInt())
                ScheduleRebuild();
            else
                FillItem(item, _row);
            return;
        }
    }
}

// Keys compare case-insensitively. The first matching line is returned, or nullptr when no line
// has the key.
QTreeWidgetItem* TStatusListView::ItemOfKey(const QString& _key) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = topLevelItem(i);
        for (int child = 0; child < group->childCount(); ++child)
            if (group->child(child)->data(1, c_RowRole).toString().compare(_key, Qt::CaseInsensitive) == 0)
                return group->child(child);
    }
    return nullptr;
}

// Returns the section caption as shown, or an empty string when no section has that group.
QString TStatusListView::GroupText(int _group) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(0, c_GroupRole).toInt() == _group)
            return topLevelItem(i)->text(0);
    return {};
}

// An unknown key gives an empty string, for both the value and the caption.
QString TStatusListView::ValueText(const QString& _key) const
{
    const QTreeWidgetItem* item = ItemOfKey(_key);
    return item ? item->text(1) : QString();
}

QString TStatusListView::CaptionText(const QString& _key) const
{
    const QTreeWidgetItem* item = ItemOfKey(_key);
    return item ? item->text(0) : QString();
}

// Row texts come from the table itself. Only the header labels and, when a caption function
// exists, the section captions are set again here.
void TStatusListView::Localize()
{
    setHeaderLabels({ Tr(Texts::StatusColumnItem), Tr(Texts::StatusColumnValue) });
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (m_GroupCaption)
            topLevelItem(i)->setText(0, m_GroupCaption(topLevelItem(i)->data(0, c_GroupRole).toInt()));
}
