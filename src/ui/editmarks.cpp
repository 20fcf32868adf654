#include "ui/editmarks.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

const char* PropertyName(TEditMark _mark)
{
    return _mark == emEdited ? "veridanEdited" : "veridanRefused";
}

} // namespace

void SetEditMark(QWidget* _widget, TEditMark _mark, bool _on)
{
    if (!_widget || HasEditMark(_widget, _mark) == _on)
        return;
    _widget->setProperty(PropertyName(_mark), _on);
    // A style sheet reads dynamic properties only when the widget is polished again.
    _widget->style()->unpolish(_widget);
    _widget->style()->polish(_widget);
    _widget->update();
}

bool HasEditMark(const QWidget* _widget, TEditMark _mark)
{
    return _widget && _widget->property(PropertyName(_mark)).toBool();
}

const char* EditMarkStyleSheet()
{
    // A refusal outweighs the edit mark: the later rule wins where both apply.
    return "QLineEdit[veridanEdited=\"true\"], QComboBox[veridanEdited=\"true\"] {"
           " background-color: #fff2b3; border: 1px solid #c8a200; border-radius: 2px; padding: 1px 3px; }"
           " QCheckBox[veridanEdited=\"true\"] { background-color: #fff2b3; }"
           " QLabel[veridanEdited=\"true\"] { font-weight: bold; color: #7a5c00; }"
           " QLineEdit[veridanRefused=\"true\"], QComboBox[veridanRefused=\"true\"] {"
           " background-color: #ffd6d6; border: 2px solid #c00000; border-radius: 2px; padding: 0px 2px; }";
}
