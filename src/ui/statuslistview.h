#pragma once

#include <QTreeWidget>

#include <functional>
#include <set>

class TMemTable;

// The module's status list as collapsible groups: one section per group (its caption), under it
// the group's rows with their captions and value texts. The view follows the list table: a changed
// row (a status frame) renews just that line; a rebuilt table (a query, a new language) is shown
// again once the rebuild is over, keeping the groups the user folded.
class TStatusListView : public QTreeWidget
{
    Q_OBJECT
public:
    using TGroupCaption = std::function<QString(int _group)>;

    TStatusListView(TMemTable& _list, TGroupCaption _groupCaption, QWidget* _parent = nullptr);

    // Shown now: the groups, and the caption and value text of a key's line.
    int GroupCount() const { return topLevelItemCount(); }
    QString GroupText(int _group) const;
    QString ValueText(const QString& _key) const;
    QString CaptionText(const QString& _key) const;
    QTreeWidgetItem* ItemOfKey(const QString& _key) const;

    void Localize();

private:
    void ScheduleRebuild();
    void Rebuild();
    void RenewRow(int _row);
    void FillItem(QTreeWidgetItem* _item, int _row) const;

    TMemTable& m_List;
    TGroupCaption m_GroupCaption;
    std::set<int> m_Folded;
    bool m_RebuildScheduled = false;
};
