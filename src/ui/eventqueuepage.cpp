/*
 * Builds the events page. A queue grid over the Evqm table shows five leading columns followed by
 * one column per channel field M1 to M4, and an operations grid over the EvexLog table sits below
 * it, split 3:1. TStateDelegate colours each channel cell from the state letter stored in the
 * table, and the legend uses the same StateColor so the two agree. The toolbar actions emit
 * signals carrying the chosen count, except saving, which the queue grid exports itself. Captions
 * are registered in TCaptions and filled by Localize.
 */
#include "ui/eventqueuepage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/dmevents.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order gives each channel its number (M1 is channel 1) and its place after the five leading
// columns in the delegate.
const QStringList c_Channels
    = { QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4") };

// The colour a state letter is shown on; invalid for the states without a style.
QColor StateColor(const QString& _letter)
{
    if (_letter == u"?")
        return QColor(0x9f, 0xc5, 0xf8); // new
    if (_letter == u"*")
        return QColor(0x9b, 0xe0, 0x9b); // success
    if (_letter == u"R")
        return QColor(0xd9, 0xd2, 0xe9); // replaced
    if (_letter == u"E" || _letter == u"T")
        return QColor(0xf4, 0xa6, 0xa6); // failed
    if (_letter == u"P")
        return QColor(0xff, 0xe5, 0x99); // process
    if (_letter == u"S")
        return QColor(0xcc, 0xcc, 0xcc); // canceled
    // Any other letter, the empty state included, gets an invalid colour and so no fill.
    return QColor();
}

// Paints the channel cells on the colour of their state, so that a column of states reads at a
// glance. The channels are the columns from _firstChannel on, in the order the grid shows them.
class TStateDelegate : public QStyledItemDelegate
{
public:
    TStateDelegate(TTableGrid* _grid, int _firstChannel)
        : QStyledItemDelegate(_grid)
        , m_Grid(_grid)
        , m_FirstChannel(_firstChannel)
    { }

    void paint(
        QPainter* _painter, const QStyleOptionViewItem& _option, const QModelIndex& _index) const override
    {
        // The channel comes from the column's on-screen position minus m_FirstChannel. With 5
        // leading columns, visual column 6 is channel 1, field M2. Earlier columns give a negative
        // value and are skipped.
        const int channel = m_Grid->horizontalHeader()->visualIndex(_index.column()) - m_FirstChannel;
        // The grid row is mapped through TableRowOf to the row read from the table; a negative
        // result skips the fill.
        const int row = m_Grid->TableRowOf(_index.row());
        if (channel >= 0 && channel < c_Channels.size() && row >= 0) {
            const TMemTable& table = m_Grid->Table();
            const QColor color
                = StateColor(table.RowValue(row, table.FieldIndex(c_Channels.at(channel))).toString());
            if (color.isValid())
                _painter->fillRect(_option.rect.adjusted(1, 1, -1, -1), color);
        }
        // The default paint runs after the fill, so the caption text is drawn on top of the
        // colour.
        QStyledItemDelegate::paint(_painter, _option, _index);
    }

private:
    TTableGrid* m_Grid;
    int m_FirstChannel;
};

std::vector<TTableGrid::TColumn> QueueColumns()
{
    // The five fixed columns come first; the 5 passed to TStateDelegate in the constructor relies
    // on that count.
    std::vector<TTableGrid::TColumn> columns {
        { QStringLiteral("TSTAMP"), &Texts::EventsColumnTime },
        { QStringLiteral("CID"), &Texts::EventsColumnCid },
        { QStringLiteral("EV_UID.DISPLAY"), &Texts::EventsColumnEvent },
        { QStringLiteral("EV_UID.CTYPE"), &Texts::EventsColumnType, {},
            [](const TMemTable& _table, int _row) {
                const QString type
                    = _table.RowValue(_row, _table.FieldIndex(QStringLiteral("EV_UID.CTYPE"))).toString();
                // CTYPE "1" shows as a new event, "3" as a recovery, and any other value as
                // stored.
                return type == u"1" ? Tr(Texts::NewEvent) : type == u"3" ? Tr(Texts::Recovery) : type;
            } },
        { QStringLiteral("EV_UID.REFERENCE"), &Texts::EventsColumnReference },
    };
    for (int i = 0; i < c_Channels.size(); ++i) {
        const QString field = c_Channels.at(i);
        // Each channel column reads its own field and carries the text i + 1 alongside the shared
        // channel caption.
        columns.push_back({ field, &Texts::EventsColumnChannel, QString::number(i + 1),
            [field](const TMemTable& _table, int _row) {
                const QString letter = _table.RowValue(_row, _table.FieldIndex(field)).toString();
                // An empty letter stays an empty cell; any other letter gets the caption TdmEvents
                // gives that state.
                return letter.isEmpty() ? QString() : TdmEvents::StateCaption(letter);
            } });
    }
    return columns;
}

} // namespace

TEventQueuePage::TEventQueuePage(TdmEvents& _events, QWidget* _parent)
    : QWidget(_parent)
    , m_QueueGrid(new TTableGrid(_events.Evqm(), QueueColumns(), this))
    , m_OperationGrid(new TTableGrid(_events.EvexLog(),
          { { QStringLiteral("EUID.DISPLAY"), &Texts::EventsColumnOperation },
              { QStringLiteral("ST"), &Texts::EventsColumnState } },
          this))
    , m_ToolBar(new QToolBar(this))
    , m_ActFollowEvents(new QAction(style()->standardIcon(QStyle::SP_MediaPlay), QString(), this))
    , m_ActStopFollowEvents(new QAction(style()->standardIcon(QStyle::SP_MediaStop), QString(), this))
    , m_ActEventStatus(new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this))
    , m_ActSaveToFile(new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this))
    , m_ActManualCancelAlarms(
          new QAction(style()->standardIcon(QStyle::SP_MessageBoxCritical), QString(), this))
{
    m_QueueGrid->setObjectName(QStringLiteral("EventQueueGrid"));
    m_OperationGrid->setObjectName(QStringLiteral("EventOperationGrid"));
    // Time, Contact ID, event, type and reference come before the channels.
    m_QueueGrid->setItemDelegate(new TStateDelegate(m_QueueGrid, 5));
    m_QueueGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The section shown first (time) gets 150 pixels and the third (event) 180; logicalIndex turns
    // each on-screen position into the section to resize.
    m_QueueGrid->horizontalHeader()->resizeSection(m_QueueGrid->horizontalHeader()->logicalIndex(0), 150);
    m_QueueGrid->horizontalHeader()->resizeSection(m_QueueGrid->horizontalHeader()->logicalIndex(2), 180);

    // The object names let the actions be found by name.
    const std::pair<QAction*, const char*> names[] = { { m_ActFollowEvents, "actFollowEvents" },
        { m_ActStopFollowEvents, "actStopFollowEvents" }, { m_ActEventStatus, "actEventStatus" },
        { m_ActSaveToFile, "actSaveToFile" }, { m_ActManualCancelAlarms, "actManualCancelAlarms" } };
    for (const auto& [action, name] : names)
        action->setObjectName(QString::fromLatin1(name));
    m_Captions.Add(m_ActFollowEvents, Texts::FollowEventsAction);
    m_Captions.Add(m_ActStopFollowEvents, Texts::StopFollowEventsAction);
    m_Captions.Add(m_ActEventStatus, Texts::EventStatusAction);
    m_Captions.Add(m_ActSaveToFile, Texts::EventsSaveToFile);
    m_Captions.Add(m_ActManualCancelAlarms, Texts::ManualCancelAlarms);
    // The count is read when the action fires, so the signal carries the count chosen at that
    // moment.
    connect(m_ActFollowEvents, &QAction::triggered, this, [this] { Q_EMIT FollowRequested(Count()); });
    connect(m_ActStopFollowEvents, &QAction::triggered, this, [this] { Q_EMIT StopFollowRequested(); });
    connect(m_ActEventStatus, &QAction::triggered, this, [this] { Q_EMIT EventStatusRequested(Count()); });
    connect(m_ActSaveToFile, &QAction::triggered, this, [this] { m_QueueGrid->ExportCsvInteractively(); });
    connect(
        m_ActManualCancelAlarms, &QAction::triggered, this, [this] { Q_EMIT ManualCancelAlarmsRequested(); });

    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The count buttons go into the toolbar before the separator and the actions, so they appear
    // first.
    m_Counts = std::make_unique<TCountButtons>(
        m_ToolBar, m_Captions, Texts::EventsLast, QStringLiteral("EventsLast"));
    m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActFollowEvents);
    m_ToolBar->addAction(m_ActStopFollowEvents);
    m_ToolBar->addAction(m_ActEventStatus);
    m_ToolBar->addAction(m_ActSaveToFile);
    m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActManualCancelAlarms);

    auto* title = new QLabel(this);
    QFont font = title->font();
    // The page title is bold and 1.3 times the default size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::PageEvents);
    auto* operationsTitle = new QLabel(this);
    m_Captions.Add(operationsTitle, Texts::EventsOperations);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(operationsTitle);
    lowerLayout->addWidget(m_OperationGrid);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_QueueGrid);
    splitter->addWidget(lower);
    // The queue gets three parts of any extra height and the operations one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_ToolBar);
    layout->addWidget(MakeLegend());
    layout->addWidget(splitter, 1);
    // Localize runs after every caption is registered and fills all their texts for the first
    // time.
    Localize();
}

QWidget* TEventQueuePage::MakeLegend()
{
    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("EventStateLegend"));
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(legend);
    m_Captions.Add(caption, Texts::EventsLegend);
    layout->addWidget(caption);
    // The legend lists the states by letter with the colour StateColor gives them, so it matches
    // the cell fills.
    const std::pair<const char*, const TLocalizedText*> states[]
        = { { "?", &Texts::NewEvent }, { "*", &Texts::SuccessEvent }, { "R", &Texts::ReplacedEvent },
              { "E", &Texts::FailedEvent }, { "T", &Texts::TimeoutEvent }, { "S", &Texts::CanceledEvent } };
    for (const auto& [letter, text] : states) {
        auto* label = new QLabel(legend);
        label->setMargin(3);
        label->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 3px;")
                                 .arg(StateColor(QString::fromLatin1(letter)).name()));
        m_Captions.Add(label, *text);
        layout->addWidget(label);
    }
    // A plain "-" with no colour stands for the empty state.
    auto* none = new QLabel(QStringLiteral("-"), legend);
    layout->addWidget(none);
    layout->addStretch(1);
    return legend;
}

QString TEventQueuePage::Count() const
{
    // Read from the count buttons at the moment of the call.
    return m_Counts->Count();
}

void TEventQueuePage::Localize()
{
    // The captions and both grids are refreshed together, so the headers and the toolbar change
    // language at once.
    m_Captions.Localize();
    m_QueueGrid->Localize();
    m_OperationGrid->Localize();
}
