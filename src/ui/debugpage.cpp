/*
 * Shows the message table in a grid whose arrival column is formatted to milliseconds and whose
 * type column is translated through an optional channel table. Two checkable actions emit
 * ATLogSwitched with 1 or 2 and the new state. SetChannels builds one check box per offered
 * channel, keyed by its upper-case tag, and a click on one emits ChannelsChanged with the ticked
 * tags in offered order. A label under the grid shows the row count, refreshed on every reset,
 * insertion and removal in the table and on Localize.
 */
#include "ui/debugpage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The caption of a channel by its ID, else the ID itself.
QString TypeCaption(const TMemTable* _types, const QString& _id)
{
    // Falls back to the ID when no table is given, it is not active, it lacks an ID or CAPTION
    // field, or no row matches. The lookup is a linear scan that compares display texts.
    if (!_types || !_types->Active())
        return _id;
    const int id = _types->FieldIndex(QStringLiteral("ID"));
    const int caption = _types->FieldIndex(QStringLiteral("CAPTION"));
    for (int row = 0; id >= 0 && caption >= 0 && row < _types->RecordCount(); ++row)
        if (_types->RowDisplayText(row, id) == _id)
            return _types->RowDisplayText(row, caption);
    return _id;
}

} // namespace

TDebugPage::TDebugPage(TMemTable& _messages, TMemTable* _types, QWidget* _parent)
    : QWidget(_parent)
    , m_Messages(_messages)
    , m_Grid(nullptr)
    , m_ToolBar(new QToolBar(this))
    , m_ActATLogA(new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QString(), this))
    , m_ActATLogB(new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QString(), this))
    , m_ChannelsLabel(new QLabel(this))
    , m_RowCount(new QLabel(this))
    , m_SwitchBox(new QWidget(this))
{
    // The first two columns compute their text per row instead of showing the stored value.
    std::vector<TTableGrid::TColumn> columns {
        { QStringLiteral("ARRIVED"), &Texts::DebugColumnArrived, {},
            [](const TMemTable& _table, int _row) {
                // An invalid date-time formats to an empty string.
                return _table.RowValue(_row, _table.FieldIndex(QStringLiteral("ARRIVED")))
                    .toDateTime()
                    .toString(QStringLiteral("yyyy.MM.dd HH:mm:ss.zzz"));
            } },
        { QStringLiteral("TYPE"), &Texts::DebugColumnType, {},
            [_types](const TMemTable& _table, int _row) {
                // _types is captured as a pointer, so that table has to outlive the grid; a null
                // pointer just shows the raw ID.
                return TypeCaption(
                    _types, _table.RowDisplayText(_row, _table.FieldIndex(QStringLiteral("TYPE"))));
            } },
        { QStringLiteral("IDENTIFIER"), &Texts::DebugColumnIdentifier },
        { QStringLiteral("EVENT"), &Texts::DebugColumnEvent },
    };
    // m_Grid starts null in the initializer list because the columns have to be built first.
    m_Grid = new TTableGrid(_messages, std::move(columns), this);
    m_Grid->setObjectName(QStringLiteral("DebugGrid"));
    // Measuring a thousand rows at every batch would cost more than the batch itself.
    QHeaderView* header = m_Grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Widths of the first three visual places; the last column stretches over the remaining width.
    const int widths[] = { 190, 80, 90 };
    for (int place = 0; place < 3; ++place)
        header->resizeSection(header->logicalIndex(place), widths[place]);
    header->setStretchLastSection(true);
    // Row height is fixed to the font plus 6 pixels, so no row needs measuring.
    m_Grid->verticalHeader()->setDefaultSectionSize(m_Grid->fontMetrics().height() + 6);
    m_Grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    m_ActATLogA->setObjectName(QStringLiteral("actATLogA"));
    m_ActATLogB->setObjectName(QStringLiteral("actATLogB"));
    for (QAction* action : { m_ActATLogA, m_ActATLogB })
        action->setCheckable(true);
    m_Captions.Add(m_ActATLogA, Texts::DebugATLogA);
    m_Captions.Add(m_ActATLogB, Texts::DebugATLogB);
    // triggered fires only on user action, not on setChecked, so setting the check state from code
    // emits no ATLogSwitched.
    connect(m_ActATLogA, &QAction::triggered, this, [this](bool _on) { Q_EMIT ATLogSwitched(1, _on); });
    connect(m_ActATLogB, &QAction::triggered, this, [this](bool _on) { Q_EMIT ATLogSwitched(2, _on); });
    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ToolBar->addAction(m_ActATLogA);
    m_ToolBar->addAction(m_ActATLogB);
    m_ToolBar->addSeparator();
    m_ToolBar->addWidget(m_ChannelsLabel);
    m_ToolBar->addWidget(m_SwitchBox);
    m_Captions.Add(m_ChannelsLabel, Texts::DebugChannels);
    auto* switches = new QHBoxLayout(m_SwitchBox);
    // The layout is attached to m_SwitchBox here; SetChannels later reaches it through layout().
    switches->setContentsMargins(6, 0, 0, 0);
    m_RowCount->setObjectName(QStringLiteral("DebugRowCount"));

    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::PageDebug);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_ToolBar);
    layout->addWidget(m_Grid, 1);
    layout->addWidget(m_RowCount);

    // Once per batch: the table holds its signals back while a batch goes in.
    connect(&m_Messages, &TMemTable::TableReset, this, &TDebugPage::UpdateRowCount);
    connect(&m_Messages, &TMemTable::RowInserted, this, &TDebugPage::UpdateRowCount);
    connect(&m_Messages, &TMemTable::RowRemoved, this, &TDebugPage::UpdateRowCount);
    Localize();
}

QCheckBox* TDebugPage::ChannelSwitch(const QString& _tag) const
{
    // Keys are upper case, so the lookup ignores the case of _tag. Returns nullptr for a channel
    // that is not offered.
    const auto found = m_Switches.find(_tag.toUpper());
    return found == m_Switches.end() ? nullptr : found->second;
}

void TDebugPage::SetChannels(const QStringList& _offered, const QStringList& _enabled)
{
    // Rebuilds the boxes only when the offered list differs from the stored upper-case keys;
    // otherwise only the ticks are updated.
    if (_offered != m_Offered) {
        for (auto& [tag, box] : m_Switches)
            box->deleteLater();
        m_Switches.clear();
        m_Offered.clear();
        for (const QString& tag : _offered) {
            const QString key = tag.toUpper();
            // The box shows the tag as given, while the map key and the object name use upper
            // case.
            auto* box = new QCheckBox(tag, m_SwitchBox);
            box->setObjectName(QStringLiteral("Channel") + key);
            m_SwitchBox->layout()->addWidget(box);
            m_Switches[key] = box;
            m_Offered << key;
            // clicked is emitted only by the user, so the setChecked calls below never emit
            // ChannelsChanged.
            connect(box, &QCheckBox::clicked, this, [this] { Q_EMIT ChannelsChanged(EnabledChannels()); });
        }
    }
    for (auto& [tag, box] : m_Switches) {
        bool on = false;
        for (const QString& enabled : _enabled)
            on = on || enabled.compare(tag, Qt::CaseInsensitive) == 0;
        box->setChecked(on);
    }
}

QStringList TDebugPage::EnabledChannels() const
{
    QStringList result;
    // Walks m_Offered rather than the map, so the result keeps the offered order.
    for (const QString& tag : m_Offered)
        if (const QCheckBox* box = ChannelSwitch(tag); box && box->isChecked())
            result << tag;
    return result;
}

void TDebugPage::SetChannelsEnabled(bool _enabled)
{
    // The label and the boxes are disabled together.
    m_SwitchBox->setEnabled(_enabled);
    m_ChannelsLabel->setEnabled(_enabled);
}

void TDebugPage::UpdateRowCount()
{
    // Shows 0 while the table is not active instead of reading its record count.
    m_RowCount->setText(Tr(Texts::DebugRowCount).arg(m_Messages.Active() ? m_Messages.RecordCount() : 0));
}

void TDebugPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
    // The row-count text is built through Tr, not m_Captions, so it has to be refreshed here.
    UpdateRowCount();
}
