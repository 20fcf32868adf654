/*
 * Edits one registry row in a dialog with one tab per connection kind. Each line edit is bound to
 * a table field through a TFieldBinder, whose store callback normalises the text, checks field
 * rules, writes the row being edited and refreshes the registry. After each store the tab captions
 * are marked complete or incomplete from the row's flags. DoBeforeShow and DoAfterShow load the
 * row into the editors and the default-address radio buttons. Accept commits the editors, checks
 * the row against the key list from CreateKeyList, writes DIRECT_IP_MASTER and posts. done cancels
 * the edit when closing means cancel, and always clears the key list.
 */
#include "ui/frmmoduledlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "files/moduleregistry.h"
#include "files/moduleregistryrules.h"
#include "ui/fieldbinder.h"
#include "ui/frmmessagedlg.h"
#include "ui/nameeditor.h"
#include "ui/okcancelbuttons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The row's flag that tells whether a tab's parameters are complete.
const char* const c_TabFlags[] = { nullptr, "QOR", "ORBITON", "MARVIKAPI", "DIRECT_IP" };

} // namespace

TfrmModuleDlg::TfrmModuleDlg(TModuleRegistry& _registry, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmModuleDlg"))
    , m_Registry(_registry)
    , m_Binder(new TFieldBinder(
          _registry.Table(),
          [&_registry](const QString& _field, const QString& _text) {
              // The text is normalised before it is checked, so the rules judge the form that
              // would be stored. A rule refusal is a warning. A table that is not in edit state,
              // or a field that rejects the value, gives an error with the table's LastError. Only
              // a successful write refreshes the registry.
              TMemTable& table = _registry.Table();
              const QString value = TModuleRegistryRules::Normalized(_field, _text);
              if (const TLocalizedText* refusal = TModuleRegistryRules::CheckField(_field, value))
                  return TStoreResult::Refused(mtWarning, Tr(*refusal));
              if (!table.Editing() || !table.FieldByName(_field)->SetAsString(value))
                  return TStoreResult::Refused(mtError, table.LastError());
              _registry.RefreshModuleManager2();
              return TStoreResult();
          },
          this))
    , m_Tabs(new QTabWidget(this))
    , m_DefaultA(new QRadioButton(this))
    , m_DefaultB(new QRadioButton(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmModuleDlg"));
    m_Captions.Add(this, Texts::ModuleDlgCaption);
    // Binder refusals appear as messages over this dialog rather than the main window.
    m_Binder->SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(this, _type, _text); });

    // Every tab page is laid out as a QFormLayout; AddEditor and the Direct IP code cast to that
    // type.
    const auto page = [this](const TLocalizedText& _caption) {
        auto* widget = new QWidget(m_Tabs);
        new QFormLayout(widget);
        m_Tabs->addTab(widget, Tr(_caption));
        return widget;
    };
    QWidget* general = page(Texts::TabGeneral);
    SetUpNameEditor(AddEditor(general, QStringLiteral("NAME"), Texts::LabelName), m_Captions);
    AddEditor(general, QStringLiteral("ICCID"), Texts::LabelIccid);
    AddEditor(general, QStringLiteral("ICCID2"), Texts::LabelIccid2);
    AddEditor(general, QStringLiteral("PHONE_NUMBER"), Texts::LabelPhoneNumber);
    AddEditor(general, QStringLiteral("COMMENT"), Texts::LabelComment);
    QWidget* qor = page(Texts::TabQor);
    AddEditor(qor, QStringLiteral("QOR_SERVER"), Texts::LabelServerAddress);
    AddEditor(qor, QStringLiteral("QOR_PORT"), Texts::LabelPort);
    AddEditor(qor, QStringLiteral("QOR_SERVER_PASSWORD"), Texts::LabelServerPassword)
        ->setEchoMode(QLineEdit::Password);
    AddEditor(qor, QStringLiteral("QOR_IDENTIFIER"), Texts::LabelModuleIdentifier);
    QWidget* orbiton = page(Texts::TabOrbiton);
    AddEditor(orbiton, QStringLiteral("ORBITON_SERVER"), Texts::LabelServerAddress);
    AddEditor(orbiton, QStringLiteral("ORBITON_PORT"), Texts::LabelPort);
    AddEditor(orbiton, QStringLiteral("ORBITON_IDENTIFIER"), Texts::LabelModuleIdentifier);
    QWidget* cloud = page(Texts::TabCloud);
    AddEditor(cloud, QStringLiteral("MARVIKAPI_SERVER"), Texts::LabelServerAddress);
    AddEditor(cloud, QStringLiteral("MARVIKAPI_PORT"), Texts::LabelPort);
    AddEditor(cloud, QStringLiteral("MARVIKAPI_IDENTIFIER"), Texts::LabelModuleIdentifier);
    QWidget* direct = page(Texts::TabDirectIp);
    AddEditor(direct, QStringLiteral("DIRECT_IP_ADDRESS_A"), Texts::LabelAddressA);
    AddEditor(direct, QStringLiteral("DIRECT_IP_ADDRESS_B"), Texts::LabelAddressB);
    // Address A sits at row 0, so radio A goes into row 1 directly beneath it; radio B is appended
    // after address B.
    auto* form = static_cast<QFormLayout*>(direct->layout());
    m_DefaultA->setObjectName(QStringLiteral("DefaultA"));
    m_DefaultB->setObjectName(QStringLiteral("DefaultB"));
    m_Captions.Add(m_DefaultA, Texts::LabelDefaultAddress);
    m_Captions.Add(m_DefaultB, Texts::LabelDefaultAddress);
    form->insertRow(1, QString(), m_DefaultA);
    form->addRow(QString(), m_DefaultB);
    // The central-server and monitoring-server parameters come from connecting; they are shown in
    // the grid and checked here, not typed. Direct IP addresses likewise.
    for (const char* field : { "QOR_SERVER", "QOR_PORT", "QOR_SERVER_PASSWORD", "QOR_IDENTIFIER",
             "ORBITON_SERVER", "ORBITON_PORT", "ORBITON_IDENTIFIER" })
        static_cast<QFormLayout*>(m_Editors.value(QString::fromLatin1(field))->parentWidget()->layout())
            ->setRowVisible(m_Editors.value(QString::fromLatin1(field)), false);
    // tbDirectIp indexes the fifth tab because the enum follows the order in which the pages were
    // added.
    m_Tabs->setTabVisible(tbDirectIp, false);
    // Any stored field can change a completeness flag, so the tab marks follow every store.
    connect(m_Binder, &TFieldBinder::Stored, this, [this] { RefreshTabMarks(); });

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Tabs, 1);
    layout->addWidget(buttons);
    resize(520, 360);
    SetInitPhase(false);
}

// Limits input to the field's Size when that is positive; a size of 0 or less leaves the editor
// unlimited. addRow with an empty label creates a QLabel, which is registered so Localize gives it
// its caption. Editors are keyed by field name for Editor, Refuse and row visibility.
QLineEdit* TfrmModuleDlg::AddEditor(QWidget* _page, const QString& _field, const TLocalizedText& _label)
{
    auto* editor = new QLineEdit(_page);
    editor->setObjectName(_field);
    const int size = m_Registry.Table().FieldByName(_field)->Size();
    if (size > 0)
        editor->setMaxLength(size);
    m_Binder->Bind(editor, _field);
    auto* form = static_cast<QFormLayout*>(_page->layout());
    form->addRow(QString(), editor);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(editor)))
        m_Captions.Add(label, _label);
    m_Editors.insert(_field, editor);
    return editor;
}

void TfrmModuleDlg::Localize()
{
    m_Captions.Localize();
    RefreshTabMarks();
}

void TfrmModuleDlg::CreateKeyList()
{
    m_Keys.CreateKeyList(m_Registry.Table());
}

// Captions are rebuilt from Tr each time, so this also serves Localize. A tab whose c_TabFlags
// entry is set gets " ✔" when that flag is true and " –" when it is false. The General tab has a
// null entry and is never marked, and no tab is marked while the table is inactive or empty.
// c_TabFlags is indexed by tab position, so it needs an entry for every tab.
void TfrmModuleDlg::RefreshTabMarks()
{
    const TMemTable& table = m_Registry.Table();
    const QStringList captions { Tr(Texts::TabGeneral), Tr(Texts::TabQor), Tr(Texts::TabOrbiton),
        Tr(Texts::TabCloud), Tr(Texts::TabDirectIp) };
    for (int tab = 0; tab < m_Tabs->count(); ++tab) {
        QString caption = captions.value(tab);
        if (const char* flag = c_TabFlags[tab]; flag && table.Active() && !table.IsEmpty())
            caption += table.FieldValue(QString::fromLatin1(flag)).toBool() ? QStringLiteral(" \u2714")
                                                                            : QStringLiteral(" \u2013");
        m_Tabs->setTabText(tab, caption);
    }
}

// For a clone, the copied NAME is kept so CheckRow can tell it from the new name. The Cloud server
// and port rows show only to a power user, so SetPowerUser must be called before the dialog is
// shown.
void TfrmModuleDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    TMemTable& table = m_Registry.Table();
    SetInitPhase(true);
    m_ClonedName = EditState() == esClone ? table.FieldValue(QStringLiteral("NAME")).toString() : QString();
    for (const char* field : { "MARVIKAPI_SERVER", "MARVIKAPI_PORT" })
        static_cast<QFormLayout*>(m_Tabs->widget(tbCloud)->layout())
            ->setRowVisible(m_Editors.value(QString::fromLatin1(field)), m_PowerUser);
    m_Binder->Refresh(true);
}

// A DIRECT_IP_MASTER of 1 checks A; any other value checks B. The tab marks are drawn only after
// the init phase ends.
void TfrmModuleDlg::DoAfterShow()
{
    m_Tabs->setCurrentIndex(tbGeneral);
    const bool a = m_Registry.Table().FieldValue(QStringLiteral("DIRECT_IP_MASTER")).toInt() == 1;
    m_DefaultA->setChecked(a);
    m_DefaultB->setChecked(!a);
    SetInitPhase(false);
    RefreshTabMarks();
    m_Editors.value(QStringLiteral("NAME"))->setFocus();
}

// Switches to the refused editor's tab only when that tab is visible, and focuses the editor only
// when it can be seen. For a field on the hidden Direct IP tab, only the warning appears.
void TfrmModuleDlg::Refuse(const QString& _text, const QString& _field)
{
    ShowWarning(this, _text);
    QLineEdit* editor = m_Editors.value(_field);
    if (!editor)
        return;
    const int tab = m_Tabs->indexOf(editor->parentWidget());
    if (tab >= 0 && m_Tabs->isTabVisible(tab))
        m_Tabs->setCurrentIndex(tab);
    if (editor->isVisibleTo(this))
        editor->setFocus();
}

// Order: commit every editor, check the row, write the default address as 1 or 2, then post. If
// posting fails while the row is still in edit state, the error is shown and the dialog stays
// open. If the row left edit state but saving failed, the error is shown and the dialog still
// closes with OK.
bool TfrmModuleDlg::Accept()
{
    if (!m_Binder->CommitAll())
        return false;
    const auto refusal
        = TModuleRegistryRules::CheckRow(m_Registry, m_Keys, EditState() == esModify, m_ClonedName);
    if (refusal) {
        Refuse(Tr(*refusal->Text), refusal->Field);
        return false;
    }
    TMemTable& table = m_Registry.Table();
    table.SetFieldValue(QStringLiteral("DIRECT_IP_MASTER"), m_DefaultA->isChecked() ? 1 : 2);
    if (!m_Registry.PostModuleManager2()) {
        if (table.Editing()) {
            ShowError(this, m_Registry.LastError());
            return false;
        }
        // Posted, but the working copy could not be written: the row stays for this run.
        ShowError(this, Tr(Texts::RegistrySaveFailed).arg(m_Registry.LastError()));
    }
    CloseWithOk();
    return true;
}

// The key list is cleared on every close, so CreateKeyList has to run again before the next new,
// clone or modify.
void TfrmModuleDlg::done(int _result)
{
    if (CancelOnClose())
        m_Registry.CancelModuleManager2();
    m_Keys.Clear();
    TfrmBaseDlg::done(_result);
}
