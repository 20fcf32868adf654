/*
 * Creates one checkable toolbar button per count and keeps them mutually exclusive in a lambda
 * instead of an exclusive button group, so all of them may be up at the same time. Count reads the
 * first button that is down.
 */
#include "ui/countbuttons.h"

#include "ui/captions.h"

#include <QToolBar>
#include <QToolButton>

TCountButtons::TCountButtons(
    QToolBar* _toolBar, TCaptions& _captions, const TLocalizedText& _caption, const QString& _namePrefix)
{
    for (size_t i = 0; i < c_Counts.size(); ++i) {
        auto* button = new QToolButton(_toolBar);
        button->setObjectName(_namePrefix + QString::number(c_Counts.at(i)));
        button->setCheckable(true);
        _captions.Add(button, _caption, QString::number(c_Counts.at(i)));
        // At most one count is down; raising the one that is down asks for all rows.
        QObject::connect(button, &QToolButton::toggled, button, [this, button](bool _down) {
            // Only a press unchecks the others. Their own toggled(false) signals then come back
            // here and return at once.
            if (!_down)
                return;
            for (QToolButton* other : m_Buttons)
                if (other && other != button)
                    other->setChecked(false);
        });
        m_Buttons.at(i) = button;
        _toolBar->addWidget(button);
    }
}

QString TCountButtons::Count() const
{
    // Buttons are scanned in count order; because of the exclusivity at most one of them is down.
    for (size_t i = 0; i < c_Counts.size(); ++i)
        if (m_Buttons.at(i)->isChecked())
            return QString::number(c_Counts.at(i));
    return QStringLiteral("all");
}
