#pragma once

#include "ui/propertypage.h"

class QLabel;

// The module's general settings: the central identifiers (or, on modules with per-channel codes,
// the cloud settings), the mobile internet of both SIMs, the test report, the clock and the rest.
class TGeneralSettingsPage : public TPropertyPage
{
    Q_OBJECT
public:
    explicit TGeneralSettingsPage(TdmMain& _dmMain, QWidget* _parent = nullptr);

    QLineEdit* UserCodeEditor() const { return m_UserCode; }
    QLabel* UserCodeEmptyLabel() const { return m_UserCodeEmpty; }
    QGroupBox* IdentifierGroup() const { return m_Identifiers; }
    QGroupBox* CloudGroup() const { return m_Cloud; }

protected:
    void ApplyPageRules() override;
    void LocalizePage() override;

private:
    bool Vmin31() const;

    QGroupBox* m_Identifiers = nullptr;
    QGroupBox* m_Cloud = nullptr;
    QGroupBox* m_Internet = nullptr;
    QGroupBox* m_Other = nullptr;
    QLineEdit* m_UserCode = nullptr;
    QLabel* m_UserCodeEmpty = nullptr;
    QLineEdit* m_TestPeriod = nullptr;
};
