#pragma once

#include <QAbstractTableModel>

class TRemoterEvents;

// The program event list in a grid: time and event, newest last. It follows the list as rows are
// appended (the list has one observer, this model).
class TRemoterEventsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TRemoterEventsModel(TRemoterEvents& _events, QObject* _parent = nullptr);
    ~TRemoterEventsModel() override;

    int rowCount(const QModelIndex& _parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& _parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& _index, int _role = Qt::DisplayRole) const override;
    QVariant headerData(
        int _section, Qt::Orientation _orientation, int _role = Qt::DisplayRole) const override;

    // Column titles in the language in use.
    void Localize();

private:
    TRemoterEvents& m_Events;
    int m_Shown = 0;
};
