/*
 * Builds the button box that ends an editing dialog, with both buttons named and captioned.
 */
#include "ui/okcancelbuttons.h"

#include "common/localizedtexts.h"
#include "ui/captions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* MakeOkCancelButtons(
    QDialog* _dialog, QPushButton* _ok, TCaptions& _captions, std::function<void()> _accept)
{
    auto* buttons = new QDialogButtonBox(_dialog);
    _ok->setObjectName(QStringLiteral("ButtonOk"));
    _ok->setDefault(true);
    _captions.Add(_ok, Texts::ButtonOk);
    auto* cancel = new QPushButton(_dialog);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    _captions.Add(cancel, Texts::ButtonCancel);
    buttons->addButton(_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    // OK runs _accept instead of QDialog::accept, so the dialog closes only if _accept closes it;
    // with the dialog as context, the connection goes when the dialog is destroyed.
    QObject::connect(_ok, &QPushButton::clicked, _dialog, std::move(_accept));
    QObject::connect(cancel, &QPushButton::clicked, _dialog, &QDialog::reject);
    return buttons;
}
