#pragma once

#include "ui/captions.h"
#include "ui/frmbasedlg.h"

#include <QDateTime>

#include <functional>

class QRadioButton;
class QTimeEdit;
class QPushButton;

// Chooses the time the module's clock is set to: the system time at OK, or a time of day today.
// OK leaves the value the module takes in Timestamp().
class TfrmTimeSyncDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    explicit TfrmTimeSyncDlg(QWidget* _parent = nullptr);

    QString Timestamp() const { return m_Timestamp; }
    // Where "now" comes from (tests fix it).
    void SetClock(std::function<QDateTime()> _clock) { m_Clock = std::move(_clock); }

    QRadioButton* SystemTimeChoice() const { return m_SystemTime; }
    QRadioButton* TimeOfDayChoice() const { return m_TimeOfDay; }
    QTimeEdit* TimeEditor() const { return m_Time; }
    QPushButton* OkButton() const { return m_Ok; }

    void Accept();
    void Localize() override { m_Captions.Localize(); }

protected:
    void DoBeforeShow() override;

private:
    QDateTime Now() const { return m_Clock ? m_Clock() : QDateTime::currentDateTime(); }

    TCaptions m_Captions;
    std::function<QDateTime()> m_Clock;
    QString m_Timestamp;
    QRadioButton* m_SystemTime;
    QRadioButton* m_TimeOfDay;
    QTimeEdit* m_Time;
    QPushButton* m_Ok;
};
