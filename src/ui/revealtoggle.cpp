/*
 * Turns a line edit into a password field with a checkable trailing action that switches between
 * hidden and plain echo. It swaps between two eye icons that are painted at run time in the
 * editor's text colour.
 */
#include "ui/revealtoggle.h"

#include "common/localizedtexts.h"
#include "ui/captions.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QIcon EyeIcon(const QColor& _color, bool _crossed)
{
    // A 32-pixel pixmap with a lid outline drawn as two quadratic curves, a filled pupil and, when
    // crossed, a diagonal stroke.
    constexpr int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_color, 2.5));
    QPainterPath lid;
    lid.moveTo(3, 16);
    lid.quadTo(16, 3, 29, 16);
    lid.quadTo(16, 29, 3, 16);
    painter.drawPath(lid);
    painter.setBrush(_color);
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (_crossed)
        painter.drawLine(6, 26, 26, 6);
    return QIcon(pixmap);
}

} // namespace

QAction* AddRevealToggle(QLineEdit* _editor, TCaptions& _captions)
{
    _editor->setEchoMode(QLineEdit::Password);
    // The colour is taken once, when the toggle is added. A later palette change does not repaint
    // the icons.
    const QColor color = _editor->palette().color(QPalette::Text);
    const QIcon hidden = EyeIcon(color, false);
    const QIcon shown = EyeIcon(color, true);
    QAction* toggle = _editor->addAction(hidden, QLineEdit::TrailingPosition);
    toggle->setCheckable(true);
    toggle->setObjectName(_editor->objectName() + QStringLiteral(".Reveal"));
    _captions.AddTip(toggle, Texts::ShowPassword);
    // The icons are captured by value. Because the editor is the connection's context, the slot
    // goes away together with the editor.
    QObject::connect(toggle, &QAction::toggled, _editor, [_editor, toggle, hidden, shown](bool _reveal) {
        _editor->setEchoMode(_reveal ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(_reveal ? shown : hidden);
    });
    return toggle;
}
