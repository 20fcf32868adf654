/*
 * Base of the property editing pages. Each Add method creates a labelled editor in a form,
 * registers the row under its property key and binds it through the field binder, which stores
 * entries with StorePropertyEntry. ApplyRules walks every registered row to set its enabled,
 * read-only and visible state from the property's lock mark, the access level and the page's
 * RuleOf. It then runs ApplyPageRules, refreshes the edited marks and shows either the
 * nothing-read notice or the content. It runs on every row change or reset of the properties table
 * and on each access level change.
 */
#include "ui/propertypage.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"
#include "ui/editmarks.h"
#include "ui/editorrules.h"
#include "ui/editorvalidators.h"
#include "ui/entrystores.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

TPropertyPage::TPropertyPage(TdmMain& _dmMain, QWidget* _parent)
    : QWidget(_parent)
    , m_DmMain(_dmMain)
    , m_Binder(new TFieldBinder(
          _dmMain.PropertiesTable(),
          [&_dmMain](const QString& _key, const QString& _text) {
              return StorePropertyEntry(_dmMain.Properties(), _key, _text);
          },
          this))
{
    m_Binder->SetFieldCaption([this](const QString& _key) { return FieldCaption(_key); });
    TMemTable& table = _dmMain.PropertiesTable();
    // The rules follow the values: a protocol or life-signal change shows and hides editors.
    connect(&table, &TMemTable::RowChanged, this, [this] { ApplyRules(); });
    // A reset reloads every value at once and needs the same full pass as a single row change.
    connect(&table, &TMemTable::TableReset, this, [this] { ApplyRules(); });
}

void TPropertyPage::SetMessageHandler(TFieldBinder::TMessageFunction _handler)
{
    // The handler is also kept here for the page's own ShowMessage; without one, messages are
    // dropped.
    m_ShowMessage = _handler;
    m_Binder->SetMessageHandler(std::move(_handler));
}

void TPropertyPage::ShowMessage(TMessageType _type, const QString& _text) const
{
    if (m_ShowMessage)
        m_ShowMessage(_type, _text);
}

void TPropertyPage::SetAccessLevel(int _level)
{
    m_AccessLevel = _level;
    ApplyRules();
}

QString TPropertyPage::Value(const QString& _key) const
{
    return m_DmMain.Property(_key);
}

int TPropertyPage::IntValue(const QString& _key) const
{
    // A missing or non-numeric property reads as 0 through QString::toInt.
    return m_DmMain.Property(_key).toInt();
}

void TPropertyPage::Register(QWidget* _editor, QFormLayout* _form, QLabel* _label, const QString& _key)
{
    _editor->setObjectName(_key);
    _label->setBuddy(_editor);
    _form->addRow(_label, _editor);
    // Registering a key again replaces its earlier row, so only the latest editor takes part in
    // rules and marks.
    m_Rows.insert(_key, { _form, _editor, _label });
}

void TPropertyPage::PlaceContent(QWidget* _content)
{
    m_Content = new QScrollArea(this);
    auto* scroll = static_cast<QScrollArea*>(m_Content);
    scroll->setWidget(_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_NothingRead = new QLabel(this);
    m_NothingRead->setObjectName(QStringLiteral("NothingReadYet"));
    m_NothingRead->setWordWrap(true);
    m_NothingRead->setAlignment(Qt::AlignCenter);
    m_NothingRead->setMargin(24);
    m_Captions.Add(m_NothingRead, Texts::NothingReadYet);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_NothingRead);
    layout->addWidget(m_Content, 1);
}

QLabel* TPropertyPage::LabelOf(const QString& _key) const
{
    // An unregistered key yields a default row, so the label is nullptr.
    return m_Rows.value(_key).Label;
}

QString TPropertyPage::FieldCaption(const QString& _key) const
{
    const QLabel* label = LabelOf(_key);
    if (!label)
        return QString();
    // A receiver of 0 means the key belongs to no channel and the bare label is used; for receiver
    // 2 the channel caption is filled with 2 and combined with the label text.
    const int receiver = ReceiverOfKey(_key);
    if (receiver == 0)
        return label->text();
    return Tr(Texts::ChannelFieldCaption).arg(Tr(Texts::ChannelCaption).arg(receiver), label->text());
}

QWidget* TPropertyPage::EditorOfProperty(const QString& _key) const
{
    if (QWidget* own = m_Rows.value(_key).Editor)
        return own;
    // A derived form: the first of its editors in field order (the period's value before its
    // unit, an account code's prefix before its code).
    for (const TPropertyDeclaration& declaration : PropertyDeclarations())
        if (declaration.Key.startsWith(_key + u'.') && m_Rows.contains(declaration.Key)
            && m_Rows.value(declaration.Key).Editor->isVisibleTo(this))
            return m_Rows.value(declaration.Key).Editor;
    return nullptr;
}

void TPropertyPage::ApplyMarks()
{
    const TModuleProperties& properties = m_DmMain.Properties();
    for (auto it = m_Rows.constBegin(); it != m_Rows.constEnd(); ++it) {
        const bool edited = properties.IsEdited(it.key());
        SetEditMark(it->Editor, emEdited, edited);
        SetEditMark(it->Label, emEdited, edited);
    }
}

QWidget* TPropertyPage::AddEditor(QFormLayout* _form, const QString& _key, const TLocalizedText& _label)
{
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    // A key without a declaration gets a plain line editor.
    switch (declaration ? declaration->Editor : pkText) {
    case pkChoice:
        return AddCombo(_form, _key, _label);
    case pkSwitch:
        return AddCheck(_form, _key, _label);
    case pkText:
        break;
    }
    return AddLine(_form, _key, _label);
}

QLineEdit* TPropertyPage::AddLine(QFormLayout* _form, const QString& _key, const TLocalizedText& _label,
    TFieldBinder::TCheckFunction _check)
{
    auto* label = new QLabel(this);
    auto* editor = new QLineEdit(this);
    m_Captions.Add(label, _label);
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    if (declaration && declaration->Tip)
        m_Captions.AddTip(editor, *declaration->Tip);
    if (declaration)
        editor->setValidator(NewEditorValidator(*declaration, editor));
    Register(editor, _form, label, _key);
    m_Binder->Bind(editor, _key, std::move(_check));
    return editor;
}

QComboBox* TPropertyPage::AddCombo(QFormLayout* _form, const QString& _key, const TLocalizedText& _label)
{
    auto* label = new QLabel(this);
    auto* editor = new QComboBox(this);
    m_Captions.Add(label, _label);
    Register(editor, _form, label, _key);
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    const TPropertyLookup lookup = declaration ? declaration->Lookup : plNone;
    // The time zones are the settings' table; every other lookup is one of the value lists.
    const TPropertyLookupTable table = lookup == plTimeZones
        ? TPropertyLookupTable { &m_DmMain.SettingsModule().TimeZones().Table(), QStringLiteral("ID"),
              QStringLiteral("NAME") }
        : m_DmMain.Properties().ValueLists().Lookup(lookup);
    // A life-signal period the module keeps in milliseconds has no row among the units.
    TFieldBinder::TUnlistedFunction unlisted;
    // The millisecond code has no row among the units, so it shows its short unit text instead of
    // the bare number.
    if (lookup == plLsMeasurements)
        unlisted = [](const QString& _value) {
            return _value == QString::number(tuMillisecond) ? Tr(Texts::UnitMillisecondShort) : _value;
        };
    m_Binder->Bind(editor, _key, table.Table, table.KeyField, table.CaptionField, std::move(unlisted));
    return editor;
}

QCheckBox* TPropertyPage::AddCheck(QFormLayout* _form, const QString& _key, const TLocalizedText& _label)
{
    auto* label = new QLabel(this);
    auto* editor = new QCheckBox(this);
    m_Captions.Add(label, _label);
    Register(editor, _form, label, _key);
    m_Binder->Bind(editor, _key);
    return editor;
}

// The new form goes back through _form so the caller can add rows to this group.
QGroupBox* TPropertyPage::AddGroup(const TLocalizedText& _title, QFormLayout** _form, const QString& _arg)
{
    auto* group = new QGroupBox(this);
    m_Captions.Add(group, _title, _arg);
    *_form = new QFormLayout(group);
    (*_form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return group;
}

void TPropertyPage::SetRowVisible(const QString& _key, bool _visible)
{
    const auto it = m_Rows.constFind(_key);
    if (it != m_Rows.constEnd())
        it->Form->setRowVisible(it->Editor, _visible);
}

void TPropertyPage::ApplyRules()
{
    // A call made during a running pass, such as one through the table's RowChanged connection,
    // returns at once instead of nesting.
    if (m_Applying)
        return;
    m_Applying = true;
    const TMemTable& table = m_DmMain.PropertiesTable();
    for (auto it = m_Rows.constBegin(); it != m_Rows.constEnd(); ++it) {
        const QString& key = it.key();
        QWidget* editor = it->Editor;
        // Fields not in the properties table count as derived; a row is unlocked while its mark is
        // below c_MarkLockedDerived.
        const int mark = table.FieldIndex(key) >= 0 ? table.FieldByName(key)->Tag() : c_MarkDerived;
        const bool unlocked = mark < c_MarkLockedDerived;
        const bool readOnly = m_AccessLevel < RequiredAccessLevel(key);
        const TRule rule = RuleOf(key);
        // Below the access level, line edits stay enabled but become read-only, so their text
        // stays selectable; combo boxes and check boxes have no read-only mode and are disabled
        // instead.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setEnabled(unlocked && rule.Enabled);
            line->setReadOnly(readOnly);
        } else {
            editor->setEnabled(unlocked && rule.Enabled && !readOnly);
        }
        it->Form->setRowVisible(editor, rule.Visible);
    }
    // Page rules run after the per-editor pass, so a group they hide stays hidden whatever its
    // rows say.
    ApplyPageRules();
    ApplyMarks();
    // Null until PlaceContent has run.
    if (m_NothingRead) {
        const bool holds = m_DmMain.Properties().HoldsConfiguration();
        m_NothingRead->setVisible(!holds);
        m_Content->setVisible(holds);
    }
    m_Applying = false;
}

void TPropertyPage::Localize()
{
    m_Captions.Localize();
    LocalizePage();
}
