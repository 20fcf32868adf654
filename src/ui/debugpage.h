#pragma once

#include "ui/captions.h"

#include <QStringList>
#include <QWidget>

#include <map>

class QAction;
class QCheckBox;
class QLabel;
class QToolBar;
class TMemTable;
class TTableGrid;

// The debug page: the newest debug messages the module streams (time of arrival, channel,
// identifier, text) in a grid with a filter row, the switches of the channels the module is asked
// to stream and the AT-log switches of its two modems. The messages come in batches; the grid
// is drawn once per batch, not once per message.
class TDebugPage : public QWidget
{
    Q_OBJECT
public:
    // _types: the channel lookup (ID, KEY, CAPTION) that names a message's TYPE; may be null.
    TDebugPage(TMemTable& _messages, TMemTable* _types, QWidget* _parent = nullptr);

    TTableGrid* Grid() const { return m_Grid; }
    QToolBar* ToolBar() const { return m_ToolBar; }
    QAction* ActATLogA() const { return m_ActATLogA; }
    QAction* ActATLogB() const { return m_ActATLogB; }
    QCheckBox* ChannelSwitch(const QString& _tag) const;

    // The channels offered and those the module streams now (as last sent); no signal.
    void SetChannels(const QStringList& _offered, const QStringList& _enabled);
    QStringList EnabledChannels() const;
    // The channels can be switched only over a link that carries them.
    void SetChannelsEnabled(bool _enabled);
    void Localize();

Q_SIGNALS:
    // The user switched a channel; the list is every channel then switched on, in offered order.
    void ChannelsChanged(const QStringList& _enabled);
    // _modem 1 or 2.
    void ATLogSwitched(int _modem, bool _on);

private:
    void UpdateRowCount();

    TMemTable& m_Messages;
    TTableGrid* m_Grid;
    QToolBar* m_ToolBar;
    QAction* m_ActATLogA;
    QAction* m_ActATLogB;
    QLabel* m_ChannelsLabel;
    QLabel* m_RowCount;
    QStringList m_Offered;
    std::map<QString, QCheckBox*> m_Switches;
    QWidget* m_SwitchBox;
    TCaptions m_Captions;
};
