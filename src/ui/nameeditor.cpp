/*
 * Restricts the editor to names without any of the listed characters, through a validator it owns,
 * and attaches the localized hint naming them.
 */
#include "ui/nameeditor.h"

#include "common/localizedtexts.h"
#include "ui/captions.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void SetUpNameEditor(QLineEdit* _editor, TCaptions& _captions)
{
    static const QRegularExpression allowed(QStringLiteral("[^~<>=|&$%\",^?']*"));
    _editor->setValidator(new QRegularExpressionValidator(allowed, _editor));
    _captions.AddTip(_editor, Texts::NameCharactersHint);
}
