/*
 * Lets the user choose between the current system time and a chosen time of day today, and turns
 * that choice into a timestamp on OK. Each time the dialog opens, DoBeforeShow resets it to the
 * system-time choice with an empty timestamp. The time editor is enabled only while the
 * time-of-day option is checked. Accept builds the moment and stores SyncTimeStamp of it in
 * m_Timestamp before closing with OK.
 */
#include "ui/frmtimesyncdlg.h"
#include "ui/okcancelbuttons.h"

#include "common/localizedtexts.h"
#include "model/properties/synctimestamp.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

TfrmTimeSyncDlg::TfrmTimeSyncDlg(QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmTimeSyncDlg"))
    , m_SystemTime(new QRadioButton(this))
    , m_TimeOfDay(new QRadioButton(this))
    , m_Time(new QTimeEdit(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmTimeSyncDlg"));
    m_Captions.Add(this, Texts::TimeSyncDlgCaption);
    m_SystemTime->setObjectName(QStringLiteral("SystemTime"));
    m_Captions.Add(m_SystemTime, Texts::TimeSyncSystemTime);
    m_TimeOfDay->setObjectName(QStringLiteral("TimeOfDay"));
    m_Captions.Add(m_TimeOfDay, Texts::TimeSyncTimeOfDay);
    m_Time->setObjectName(QStringLiteral("Time"));
    m_Time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Choosing the time-of-day option starts the editor at the current time; leaving that option
    // disables the editor.
    connect(m_TimeOfDay, &QRadioButton::toggled, this, [this](bool _checked) {
        m_Time->setEnabled(_checked);
        if (_checked)
            m_Time->setTime(Now().time());
    });

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* grid = new QGridLayout;
    grid->addWidget(m_SystemTime, 0, 0);
    grid->addWidget(m_TimeOfDay, 1, 0);
    grid->addWidget(m_Time, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    Localize();
}

void TfrmTimeSyncDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // State is reset for every opening, so a timestamp from an earlier run is never left over.
    SetInitPhase(false);
    Localize();
    m_Timestamp.clear();
    m_Time->setTime(Now().time());
    m_SystemTime->setChecked(true);
    // Checking system time unchecks the other radio button, which disables the editor through the
    // toggled handler. The explicit call covers a show where nothing toggles.
    m_Time->setEnabled(false);
}

void TfrmTimeSyncDlg::Accept()
{
    const QDateTime now = Now();
    // The time-of-day choice keeps today's date and the current time zone and replaces only the
    // time. For example, at 14:05 with 09:30:00 entered, the moment is today at 09:30:00.
    const QDateTime moment
        = m_TimeOfDay->isChecked() ? QDateTime(now.date(), m_Time->time(), now.timeZone()) : now;
    m_Timestamp = SyncTimeStamp(moment);
    CloseWithOk();
}
