/*
 * Builds the advanced settings page: one group holding a combo box bound to the module property
 * DEV:UCFG.LOCK, with its tooltip. ApplyRules runs only after the content has been placed.
 */
#include "ui/advancedpage.h"

#include "common/localizedtexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

TAdvancedSettingsPage::TAdvancedSettingsPage(TdmMain& _dmMain, QWidget* _parent)
    : TPropertyPage(_dmMain, _parent)
{
    QFormLayout* form = nullptr;
    QGroupBox* factoryReset = AddGroup(Texts::GroupFactoryReset, &form);
    factoryReset->setObjectName(QStringLiteral("GroupFactoryReset"));
    m_FactoryResetLock = AddCombo(form, QStringLiteral("DEV:UCFG.LOCK"), Texts::LabelFactoryResetLock);
    m_Captions.AddTip(m_FactoryResetLock, Texts::TipFactoryResetLock);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(factoryReset);
    layout->addStretch(1);
    PlaceContent(content);
    ApplyRules();
}
