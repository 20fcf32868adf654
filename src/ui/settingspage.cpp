/*
 * Builds the program's preferences page from captioned group boxes of form rows. Each check box
 * and the work folder edit is bound by field name to the settings table through the binder. The
 * language combo box is not bound: it is filled from the language table and reports a choice
 * through LanguageChosen. Every caption is registered with m_Captions, so Localize can retitle
 * labels, boxes and buttons; Localize also refills the language list, because its first entry is a
 * translated text. Each fill ends in ShowLanguage, which selects the language in use again.
 */
#include "ui/settingspage.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "ui/entrystores.h"
#include "ui/fieldbinder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Gives the built-in id first, then each language row's LOCALE_ID in table order. For example,
// rows with ids 7 and 9 give {built-in, 7, 9}. Without a LOCALE_ID field the loop never runs and
// only the built-in id is returned.
QList<int> LanguageCycle(TdmMain& _dmMain)
{
    QList<int> ids { TLanguageList::BuiltInLanguageId };
    const TMemTable& table = _dmMain.SettingsModule().Languages().Table();
    const int id = table.FieldIndex(QStringLiteral("LOCALE_ID"));
    for (int row = 0; row < table.RecordCount() && id >= 0; ++row)
        ids.append(table.RowValue(row, id).toInt());
    return ids;
}

// The binder is made in the initializer list, so it exists before the body binds the widgets to
// their settings fields.
TSettingsPage::TSettingsPage(TdmMain& _dmMain, QAction* _resetLayout, QWidget* _parent)
    : QWidget(_parent)
    , m_DmMain(_dmMain)
    , m_Binder(NewSettingsBinder(_dmMain.SettingsTable(), this))
    , m_Language(new QComboBox(this))
    , m_WorkFolder(new QLineEdit(this))
{
    // Makes a captioned group and hands its new form layout back through _form, so the rows added
    // next land in that group. The single form pointer is reused for each group in turn.
    const auto group = [this](const TLocalizedText& _title, QFormLayout** _form) {
        auto* box = new QGroupBox(this);
        m_Captions.Add(box, _title);
        *_form = new QFormLayout(box);
        (*_form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        return box;
    };
    // The buddy lets the label's mnemonic move focus to the field it names.
    const auto label = [this](const TLocalizedText& _text, QWidget* _buddy) {
        auto* result = new QLabel(this);
        m_Captions.Add(result, _text);
        result->setBuddy(_buddy);
        return result;
    };

    QFormLayout* form = nullptr;
    QGroupBox* language = group(Texts::GroupLanguage, &form);
    m_Language->setObjectName(QStringLiteral("Language"));
    form->addRow(label(Texts::GroupLanguage, m_Language), m_Language);
    // The hint gets a row without a label. m_LanguageForm is kept so that ShowLanguage can hide
    // this row later.
    m_LanguageHint = new QLabel(this);
    m_Captions.Add(m_LanguageHint, Texts::LanguageHint);
    form->addRow(QString(), m_LanguageHint);
    m_LanguageForm = form;
    // QComboBox::activated fires only on the user's choice, not on setCurrentIndex. ShowLanguage
    // can therefore reselect the language in use without emitting LanguageChosen.
    connect(m_Language, &QComboBox::activated, this,
        [this](int _index) { Q_EMIT LanguageChosen(m_Language->itemData(_index).toInt()); });

    QGroupBox* logging = group(Texts::GroupLogging, &form);
    auto* logDebug = new QCheckBox(this);
    logDebug->setObjectName(QStringLiteral("LOG_DEBUG"));
    m_Captions.Add(logDebug, Texts::LabelLogDebug);
    form->addRow(logDebug);
    m_Binder->Bind(logDebug, QStringLiteral("LOG_DEBUG"));

    QGroupBox* folders = group(Texts::GroupFolders, &form);
    m_WorkFolder->setObjectName(QStringLiteral("WORK_DIRECTORY"));
    auto* browse = new QPushButton(this);
    m_Captions.Add(browse, Texts::ButtonBrowse);
    // The browse button fills the work folder through Browse instead of the user typing the path.
    connect(browse, &QPushButton::clicked, this, &TSettingsPage::Browse);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_WorkFolder, 1);
    folderRow->addWidget(browse);
    form->addRow(label(Texts::LabelWorkFolder, m_WorkFolder), folderRow);
    m_Binder->Bind(m_WorkFolder, QStringLiteral("WORK_DIRECTORY"));

    QGroupBox* layoutGroup = group(Texts::GroupLayout, &form);
    auto* saveLayout = new QCheckBox(this);
    saveLayout->setObjectName(QStringLiteral("SAVE_LAYOUT"));
    m_Captions.Add(saveLayout, Texts::LabelSaveLayout);
    form->addRow(saveLayout);
    m_Binder->Bind(saveLayout, QStringLiteral("SAVE_LAYOUT"));
    // The reset button only shows the shared reset-layout action. It is bound to no settings
    // field.
    auto* reset = new QToolButton(this);
    reset->setDefaultAction(_resetLayout);
    reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    form->addRow(reset);

    QGroupBox* writing = group(Texts::GroupWriting, &form);
    auto* confirmWrite = new QCheckBox(this);
    confirmWrite->setObjectName(QStringLiteral("CONFIRM_WRITE"));
    m_Captions.Add(confirmWrite, Texts::LabelConfirmWrite);
    form->addRow(confirmWrite);
    m_Binder->Bind(confirmWrite, QStringLiteral("CONFIRM_WRITE"));

    // The groups are stacked in this order, not in the order they were built. The closing stretch
    // keeps them at the top of the page.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(language);
    layout->addWidget(writing);
    layout->addWidget(logging);
    layout->addWidget(folders);
    layout->addWidget(layoutGroup);
    layout->addStretch(1);
    // Runs last, because ShowLanguage, called from FillLanguages, needs m_LanguageForm and
    // m_LanguageHint to be set.
    FillLanguages();
}

// Each item's data is a locale id, which ShowLanguage looks up and LanguageChosen sends. If the
// table lacks LOCALE_ID or NAME, only the built-in entry is listed.
void TSettingsPage::FillLanguages()
{
    m_Language->clear();
    m_Language->addItem(Tr(Texts::BuiltInLanguage), TLanguageList::BuiltInLanguageId);
    const TMemTable& table = m_DmMain.SettingsModule().Languages().Table();
    const int id = table.FieldIndex(QStringLiteral("LOCALE_ID"));
    const int name = table.FieldIndex(QStringLiteral("NAME"));
    for (int row = 0; row < table.RecordCount() && id >= 0 && name >= 0; ++row)
        m_Language->addItem(table.RowDisplayText(row, name), table.RowValue(row, id));
    ShowLanguage();
}

void TSettingsPage::ShowLanguage()
{
    // Ctrl+0 switches languages only in the localization mode; the hint says so only then.
    m_LanguageForm->setRowVisible(m_LanguageHint, m_DmMain.SettingBool(QStringLiteral("MULTILANGUAGE")));
    // A stored LOCALE_ID that matches no item gives index -1, so the built-in language at index 0
    // is shown instead.
    const int index = m_Language->findData(m_DmMain.SettingInt(QStringLiteral("LOCALE_ID")));
    m_Language->setCurrentIndex(index >= 0 ? index : 0);
}

void TSettingsPage::Browse()
{
    // The dialog starts at the folder now entered and returns an empty string when cancelled,
    // which leaves the setting unchanged.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_WorkFolder->text());
    if (folder.isEmpty())
        return;
    // The stored folder always ends with a slash: "/data/work" becomes "/data/work/", and
    // "/data/work/" stays as it is. Commit is then called on the edit, so the binder takes the
    // text that was set from code.
    m_WorkFolder->setText(folder.endsWith(u'/') ? folder : folder + u'/');
    m_Binder->Commit(m_WorkFolder);
}

// Besides the captions, the list is refilled, because the built-in entry's text follows the
// language.
void TSettingsPage::Localize()
{
    m_Captions.Localize();
    FillLanguages();
}
