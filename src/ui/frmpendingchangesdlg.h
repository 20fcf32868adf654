#pragma once

#include "ui/captions.h"

#include <QDialog>

class QLabel;
class QTabWidget;
class QTreeWidget;
class TdmMain;

// What the next write would send, before the installer presses write: the properties changed
// since they were read and the table rows added, changed and deleted, each changed column with its
// value as read and as edited; beside it the properties that differ from a new configuration's
// defaults. It stays open beside the window (not modal) and follows the edits when it is refreshed
// (its button, or the window when the tables change).
class TfrmPendingChangesDlg : public QDialog
{
    Q_OBJECT
public:
    TfrmPendingChangesDlg(TdmMain& _dmMain, QWidget* _parent);

    void Refresh();
    void Localize();

    QTreeWidget* PendingTree() const { return m_Pending; }
    QTreeWidget* DefaultsTree() const { return m_Defaults; }
    QLabel* PendingSummary() const { return m_PendingSummary; }

private:
    void FillPending();
    void FillDefaults();

    TdmMain& m_DmMain;
    TCaptions m_Captions;
    QTabWidget* m_Tabs = nullptr;
    QTreeWidget* m_Pending = nullptr;
    QTreeWidget* m_Defaults = nullptr;
    QLabel* m_PendingSummary = nullptr;
    QLabel* m_DefaultsSummary = nullptr;
};
