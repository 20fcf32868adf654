/*
 * Keeps a list of entries, each an object, a text constant, an argument and a tip flag, and writes
 * each entry's translated text into its object. This happens once on Add and again on every
 * Localize. The text constants are held by address, so they must outlive the captions.
 */
#include "ui/captions.h"

#include "common/localizedtexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

void TCaptions::Add(QObject* _object, const TLocalizedText& _text, const QString& _arg)
{
    m_Entries.push_back({ _object, &_text, _arg, false });
    Apply(m_Entries.back());
}

void TCaptions::AddTip(QObject* _object, const TLocalizedText& _tip, const QString& _arg)
{
    m_Entries.push_back({ _object, &_tip, _arg, true });
    Apply(m_Entries.back());
}

void TCaptions::Localize() const
{
    for (const TEntry& entry : m_Entries)
        Apply(entry);
}

void TCaptions::Apply(const TEntry& _entry)
{
    QObject* object = _entry.Object.data();
    // Objects destroyed since they were added read as null through QPointer and are skipped.
    if (!object)
        return;
    QString text = Tr(*_entry.Text);
    // An empty argument leaves any %1 in the text as it stands.
    if (!_entry.Arg.isEmpty())
        text = text.arg(_entry.Arg);
    if (_entry.Tip) {
        if (auto* action = qobject_cast<QAction*>(object))
            action->setToolTip(text);
        else if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setToolTip(text);
        return;
    }
    // Labels and group boxes are tried before buttons and actions; any other widget gets the text
    // as its window title.
    if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setWindowTitle(text);
}
