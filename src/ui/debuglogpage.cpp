#include "ui/debuglogpage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the debug-log page around a grid over the given log table, with TIMESTAMP and TEXT
// columns. The query action emits QueryRequested with the chosen count and leaves the download to
// whoever listens. The save action hands the grid to its interactive CSV export. Captions are
// registered in m_Captions and applied by Localize, which the constructor calls once at its end.
TDebugLogPage::TDebugLogPage(TMemTable& _log, QWidget* _parent)
    : QWidget(_parent)
    , m_Grid(new TTableGrid(_log,
          { { QStringLiteral("TIMESTAMP"), &Texts::DebugLogColumnTimestamp },
              { QStringLiteral("TEXT"), &Texts::DebugLogColumnText } },
          this))
    , m_ToolBar(new QToolBar(this))
    , m_ActEventStatus(new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this))
    , m_ActSaveToFile(new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString(), this))
{
    m_Grid->setObjectName(QStringLiteral("DebugLogGrid"));
    m_Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Widens the column shown first to 180 pixels. It is looked up through logicalIndex, so the
    // width follows the visual position even if columns were moved.
    m_Grid->horizontalHeader()->resizeSection(m_Grid->horizontalHeader()->logicalIndex(0), 180);
    // Row height is fixed to the font's line height plus 6 pixels, so no row has to be measured.
    m_Grid->verticalHeader()->setDefaultSectionSize(m_Grid->fontMetrics().height() + 6);
    m_ActEventStatus->setObjectName(QStringLiteral("actEventStatus"));
    m_ActSaveToFile->setObjectName(QStringLiteral("actSaveToFile"));
    m_Captions.Add(m_ActEventStatus, Texts::DebugLogQuery);
    m_Captions.AddTip(m_ActEventStatus, Texts::DebugLogQueryTip);
    m_Captions.Add(m_ActSaveToFile, Texts::DebugLogSaveToFile);
    connect(m_ActEventStatus, &QAction::triggered, this, [this] { Q_EMIT QueryRequested(Count()); });
    connect(m_ActSaveToFile, &QAction::triggered, this, [this] { m_Grid->ExportCsvInteractively(); });

    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Created in the body because it needs m_Captions, which is declared after m_Counts and so is
    // not yet constructed during the initializer list.
    m_Counts
        = std::make_unique<TCountButtons>(m_ToolBar, m_Captions, Texts::DebugLogLast, QStringLiteral("Last"));
    // Every count button gets the same tip.
    for (size_t i = 0; i < TCountButtons::c_Counts.size(); ++i)
        m_Captions.AddTip(m_Counts->Button(int(i)), Texts::DebugLogAllHint);
    m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActEventStatus);
    m_ToolBar->addAction(m_ActSaveToFile);

    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::PageDebugLog);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_ToolBar);
    layout->addWidget(m_Grid, 1);
    // Applies every caption registered above; without this call the actions and the title stay
    // blank until Localize is called again.
    Localize();
}

QString TDebugLogPage::Count() const
{
    return m_Counts->Count();
}

void TDebugLogPage::Localize()
{
    m_Captions.Localize();
    // The grid's column headers are translated by the grid itself, apart from m_Captions.
    m_Grid->Localize();
}
