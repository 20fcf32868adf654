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
    m_Grid->horizontalHeader()->resizeSection(m_Grid->horizontalHeader()->logicalIndex(0), 180);
    m_ActEventStatus->setObjectName(QStringLiteral("actEventStatus"));
    m_ActSaveToFile->setObjectName(QStringLiteral("actSaveToFile"));
    m_Captions.Add(m_ActEventStatus, Texts::DebugLogQuery);
    m_Captions.AddTip(m_ActEventStatus, Texts::DebugLogQueryTip);
    m_Captions.Add(m_ActSaveToFile, Texts::DebugLogSaveToFile);
    connect(m_ActEventStatus, &QAction::triggered, this, [this] { Q_EMIT QueryRequested(Count()); });
    connect(m_ActSaveToFile, &QAction::triggered, this, [this] { m_Grid->ExportCsvInteractively(); });

    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (size_t i = 0; i < c_Counts.size(); ++i) {
        auto* button = new QToolButton(m_ToolBar);
        button->setObjectName(QStringLiteral("Last%1").arg(c_Counts.at(i)));
        button->setCheckable(true);
        m_Captions.Add(button, Texts::DebugLogLast, QString::number(c_Counts.at(i)));
        m_Captions.AddTip(button, Texts::DebugLogAllHint);
        // At most one count is down; raising the one that is down asks for all lines.
        connect(button, &QToolButton::toggled, this, [this, button](bool _down) {
            if (!_down)
                return;
            for (QToolButton* other : m_CountButtons)
                if (other && other != button)
                    other->setChecked(false);
        });
        m_CountButtons.at(i) = button;
        m_ToolBar->addWidget(button);
    }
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
    Localize();
}

QString TDebugLogPage::Count() const
{
    for (size_t i = 0; i < c_Counts.size(); ++i)
        if (m_CountButtons.at(i)->isChecked())
            return QString::number(c_Counts.at(i));
    return QStringLiteral("all");
}

void TDebugLogPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
}
