/*
 * Builds the general settings page from groups of property-bound editors and arranges them in two
 * columns inside the base page's scroll area. The base page's AddLine and AddCombo create each
 * editor, bind it to its key and register its row, so this file only chooses keys, labels and
 * layout. ApplyPageRules shows or hides whole groups by the module's identity and version flag and
 * refreshes the test period's tooltip; it runs in every base ApplyRules pass and on each language
 * change.
 */
#include "ui/generalpage.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "model/properties/propertycatalogue.h"
#include "ui/editorrules.h"
#include "ui/revealtoggle.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

TGeneralSettingsPage::TGeneralSettingsPage(TdmMain& _dmMain, QWidget* _parent)
    : TPropertyPage(_dmMain, _parent)
{
    // AddGroup points this at the new group's form, so every AddLine or AddCombo lands in the
    // group created just before it.
    QFormLayout* form = nullptr;

    m_Identifiers = AddGroup(Texts::GroupIdentifiers, &form);
    m_Identifiers->setObjectName(QStringLiteral("GroupIdentifiers"));
    m_UserCode = AddLine(form, QStringLiteral("IPC:CFG.UC"), Texts::LabelUserCode);
    m_UserCodeEmpty = new QLabel(this);
    m_UserCodeEmpty->setObjectName(QStringLiteral("UserCodeEmpty"));
    m_UserCodeEmpty->setWordWrap(true);
    QFont hint = m_UserCodeEmpty->font();
    hint.setItalic(true);
    m_UserCodeEmpty->setFont(hint);
    m_Captions.Add(m_UserCodeEmpty, Texts::UserCodeEmpty);
    // The empty label puts the italic hint under the user code in the field column; ApplyPageRules
    // shows it only while IPC:CFG.UC is empty.
    form->addRow(QString(), m_UserCodeEmpty);
    AddLine(form, QStringLiteral("IPC:CFG.SIAID"), Texts::LabelSiaId);
    AddLine(form, QStringLiteral("IPC:CFG.SID.HEX"), Texts::LabelGroupCode);
    AddLine(form, QStringLiteral("IPC:CFG.DID.HEX"), Texts::LabelChannelModuleId);

    m_Cloud = AddGroup(Texts::GroupCloud, &form);
    m_Cloud->setObjectName(QStringLiteral("GroupCloud"));
    AddCombo(form, QStringLiteral("SYS:CONF.SMODE"), Texts::LabelOnlineMode);
    AddLine(form, QStringLiteral("REM:IPR1.IP"), Texts::LabelRemoteServer);
    AddLine(form, QStringLiteral("REM:IPR1.PORT"), Texts::LabelPort);
    AddCombo(form, QStringLiteral("REM:IPR1.IF"), Texts::LabelInterface);

    m_Internet = AddGroup(Texts::GroupInternet, &form);
    m_Internet->setObjectName(QStringLiteral("GroupInternet"));
    auto* sims = new QVBoxLayout;
    // Each SIM gets a nested group whose keys carry its number, so k = 2 gives GPRS:APN2.APN,
    // GPRS:APN2.UN and so on; the first is captioned interface A, every later one interface B.
    for (int k = 1; k <= c_SimCount; ++k) {
        QFormLayout* sim = nullptr;
        QGroupBox* simGroup = AddGroup(k == 1 ? Texts::InterfaceA : Texts::InterfaceB, &sim);
        const QString group = QStringLiteral("GPRS:APN%1.").arg(k);
        AddLine(sim, group + QStringLiteral("APN"), Texts::LabelApn);
        AddLine(sim, group + QStringLiteral("UN"), Texts::LabelApnUser);
        AddRevealToggle(AddLine(sim, group + QStringLiteral("PW"), Texts::LabelApnPassword), m_Captions);
        AddRevealToggle(AddLine(sim, group + QStringLiteral("PIN.DISPLAY"), Texts::LabelSimPin), m_Captions);
        sims->addWidget(simGroup);
    }
    // After the loop, form still holds the internet group's form, because the nested groups used
    // sim.
    form->addRow(sims);

    QGroupBox* test = AddGroup(Texts::GroupTestReport, &form);
    m_TestPeriod = AddLine(form, QStringLiteral("TSTR:CFG.TP"), Texts::LabelTestPeriod,
        [this](const QString& _text) -> std::optional<TStoreResult> {
            const int max = MaxTestReportPeriod(Vmin31());
            bool ok = false;
            const int hours = _text.toInt(&ok);
            if (_text.isEmpty() || (ok && hours >= 1 && hours <= max))
                return std::nullopt;
            return TStoreResult::Refused(
                mtError, QStringLiteral("TSTR:CFG.TP: ") + Tr(Texts::PropertyValueRange).arg(1).arg(max));
        });
    AddLine(form, QStringLiteral("TSTR:CFG.TS"), Texts::LabelTestTime);

    QGroupBox* time = AddGroup(Texts::GroupTime, &form);
    AddCombo(form, QStringLiteral("SYS:DATE.TZI"), Texts::LabelTimeZone);
    AddLine(form, QStringLiteral("NTP:CFG.H1"), Texts::LabelTimeServer1);
    AddLine(form, QStringLiteral("NTP:CFG.H2"), Texts::LabelTimeServer2);

    m_Other = AddGroup(Texts::GroupOther, &form);
    m_Other->setObjectName(QStringLiteral("GroupOther"));
    AddLine(form, QStringLiteral("CALL:FWNR1.PN"), Texts::LabelForwardNumber);
    AddLine(form, QStringLiteral("SYS:ACC.MPH"), Texts::LabelAdminPhone);
    AddLine(form, QStringLiteral("GSM:CONF.SLM.DISPLAY"), Texts::LabelSmsLimit);
    AddLine(form, QStringLiteral("GSM:CONF.SLMF.DISPLAY"), Texts::LabelSmsForwardLimit);
    AddLine(form, QStringLiteral("ERR:CFG.P1L.DISPLAY"), Texts::LabelBatteryLow);
    AddLine(form, QStringLiteral("ERR:CFG.P1H.DISPLAY"), Texts::LabelBatteryRestore);
    AddCombo(form, QStringLiteral("SEI:CFG.EN"), Texts::LabelExpansionBoard);

    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    auto* left = new QVBoxLayout;
    left->addWidget(m_Identifiers);
    left->addWidget(m_Cloud);
    left->addWidget(test);
    left->addWidget(time);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_Internet);
    right->addWidget(m_Other);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    // ApplyRules has to follow PlaceContent so the nothing-read notice and every group's
    // visibility are set from the current values.
    PlaceContent(content);
    ApplyRules();
}

bool TGeneralSettingsPage::Vmin31() const
{
    return IntValue(QStringLiteral("SVER:INFO.VMIN31")) != 0;
}

void TGeneralSettingsPage::ApplyPageRules()
{
    const bool wifi = m_DmMain.Identity().IsWifiVersion();
    const bool vmin31 = Vmin31();
    m_Internet->setVisible(!wifi);
    m_Other->setVisible(!wifi);
    // The cloud group shows only when the flag reads exactly 1, while the identifier group hides
    // for any non-zero value.
    m_Cloud->setVisible(IntValue(QStringLiteral("SVER:INFO.VMIN31")) == 1);
    m_Identifiers->setVisible(!vmin31);
    m_UserCodeEmpty->setVisible(Value(QStringLiteral("IPC:CFG.UC")).isEmpty());
    m_TestPeriod->setToolTip(Tr(Texts::TipTestPeriod).arg(MaxTestReportPeriod(vmin31)));
}

void TGeneralSettingsPage::LocalizePage()
{
    // The test period's tooltip is formatted by ApplyPageRules, not by the captions, so a language
    // change has to run it again.
    ApplyPageRules();
}
