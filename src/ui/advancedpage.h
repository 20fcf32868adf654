#pragma once

#include "ui/propertypage.h"

class QComboBox;

// The module settings that only an administrator of the module changes: whether the module may be
// reset to its factory settings. The lock is editable only with the super administrator's level.
class TAdvancedSettingsPage : public TPropertyPage
{
    Q_OBJECT
public:
    explicit TAdvancedSettingsPage(TdmMain& _dmMain, QWidget* _parent = nullptr);

    QComboBox* FactoryResetLockEditor() const { return m_FactoryResetLock; }

private:
    QComboBox* m_FactoryResetLock = nullptr;
};
