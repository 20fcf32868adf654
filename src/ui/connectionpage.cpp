/*
 * Builds the connection page: a row of mode buttons, a form of connection parameters for each
 * mode, the password, the connection buttons and a table of remoter events. Most parameter editors
 * are bound to settings through m_Binder, some with a check that refuses bad text with a warning.
 * Each store reaches ClearRegistryChoice, which drops the registry module chosen for that mode and
 * emits ParameterEdited. ShowParametersOf shows only the rows of the chosen mode. Parameters
 * collects values from the stored settings rather than from the editors, except for the module
 * port.
 */
#include "ui/connectionpage.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "ui/entrystores.h"
#include "ui/fieldbinder.h"
#include "ui/remotereventsmodel.h"
#include "ui/revealtoggle.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::optional<TStoreResult> Warn(bool _valid, const TLocalizedText& _warning)
{
    // Valid text gives no result; otherwise the result is a refusal carrying the translated
    // warning.
    if (_valid)
        return std::nullopt;
    return TStoreResult::Refused(mtWarning, Tr(_warning));
}

TFieldBinder::TCheckFunction PortCheck()
{
    return [](const QString& _text) {
        bool ok = false;
        const int port = _text.toInt(&ok);
        // Empty text is accepted. "8080" passes, while "70000" or "80a" gets the port warning.
        return Warn(_text.isEmpty() || (ok && port >= 0 && port <= 65535), Texts::WrongPortWarning);
    };
}

TFieldBinder::TCheckFunction MacCheck()
{
    return [](const QString& _text) {
        // Empty text is accepted as well.
        return Warn(_text.isEmpty() || IsValidMacIdentifier(_text), Texts::WrongModuleIdentifierWarning);
    };
}

QToolButton* ActionButton(QAction* _action, QWidget* _parent)
{
    auto* button = new QToolButton(_parent);
    button->setDefaultAction(_action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each mode or connection button is at least 110 pixels wide, however short its caption.
    button->setMinimumWidth(110);
    return button;
}

} // namespace

TConnectionPage::TConnectionPage(TdmMain& _dmMain, QWidget* _parent)
    : QWidget(_parent)
    , m_DmMain(_dmMain)
    , m_Binder(NewSettingsBinder(_dmMain.SettingsTable(), this))
    , m_ModeGroup(new QGroupBox(this))
    , m_ParameterGroup(new QGroupBox(this))
    , m_ParameterForm(new QFormLayout(m_ParameterGroup))
    , m_UsbHint(new QLabel(this))
    , m_ModulePort(new QSpinBox(this))
    , m_PasswordGroup(new QGroupBox(this))
    , m_Password(new QLineEdit(this))
    , m_ConnectionButtons(new QWidget(this))
    , m_Events(new QTableView(this))
    , m_EventsModel(new TRemoterEventsModel(_dmMain.RemoterEvents(), this))
{
    m_Captions.Add(m_ModeGroup, Texts::GroupConnectionMode);
    m_Captions.Add(m_ParameterGroup, Texts::GroupConnectionParameters);
    m_Captions.Add(m_PasswordGroup, Texts::GroupPassword);
    m_ModeGroup->setLayout(new QHBoxLayout);
    m_ParameterGroup->setObjectName(QStringLiteral("GroupConnectionParameters"));
    m_PasswordGroup->setObjectName(QStringLiteral("GroupPassword"));
    m_ParameterForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The hint row is added first, so it sits at the top of the parameter form; ShowParametersOf
    // shows it only for USB and for no mode.
    m_Captions.Add(m_UsbHint, Texts::UsbNoParameters);
    m_ParameterForm->addRow(m_UsbHint);

    AddParameter(QStringLiteral("QOR_ADDRESS"), Texts::LabelServerAddress, Texts::TipHostName);
    m_Binder->Bind(AddParameter(QStringLiteral("QOR_PORT"), Texts::LabelPort, Texts::TipPort),
        QStringLiteral("QOR_PORT"), PortCheck());
    QLineEdit* group
        = AddParameter(QStringLiteral("QOR_GROUP"), Texts::LabelServerPassword, Texts::TipServerPassword);
    AddRevealToggle(group, m_Captions);
    // Allows up to 24 digits, letters and hyphens; lower case passes the validator and is turned
    // into capitals just below.
    group->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z-]{0,24}")), group));
    // Letters become capitals as they are typed.
    connect(group, &QLineEdit::textEdited, group, [group](const QString& _text) {
        const QString upper = _text.toUpper();
        if (upper != _text) {
            // setText would move the cursor to the end, so its position is put back where the
            // typing left it.
            const int cursor = group->cursorPosition();
            group->setText(upper);
            group->setCursorPosition(cursor);
        }
    });
    m_Binder->Bind(group, QStringLiteral("QOR_GROUP"), [](const QString& _text) {
        return Warn(_text.isEmpty() || IsValidServerPassword(_text), Texts::WrongServerPasswordWarning);
    });
    m_Binder->Bind(
        AddParameter(QStringLiteral("QOR_IDENTIFIER"), Texts::LabelModuleIdentifier, Texts::TipQorIdentifier),
        QStringLiteral("QOR_IDENTIFIER"), [](const QString& _text) {
            return Warn(_text.isEmpty() || IsValidQorIdentifier(_text), Texts::WrongModuleIdentifierWarning);
        });

    AddParameter(QStringLiteral("ORBITON_ADDRESS"), Texts::LabelReceiverAddress, Texts::TipHostName);
    m_Binder->Bind(AddParameter(QStringLiteral("ORBITON_PORT"), Texts::LabelPort, Texts::TipPort),
        QStringLiteral("ORBITON_PORT"), PortCheck());
    m_Binder->Bind(AddParameter(QStringLiteral("ORBITON_IDENTIFIER"), Texts::LabelModuleIdentifier,
                       Texts::TipMacIdentifier),
        QStringLiteral("ORBITON_IDENTIFIER"), MacCheck());

    AddParameter(QStringLiteral("MARVIKAPI_ADDRESS"), Texts::LabelServerAddress, Texts::TipHostName);
    m_Binder->Bind(AddParameter(QStringLiteral("MARVIKAPI_PORT"), Texts::LabelPort, Texts::TipPort),
        QStringLiteral("MARVIKAPI_PORT"), PortCheck());
    m_Binder->Bind(AddParameter(QStringLiteral("MARVIKAPI_IDENTIFIER"), Texts::LabelSimIdentifier,
                       Texts::TipMacIdentifier),
        QStringLiteral("MARVIKAPI_IDENTIFIER"), MacCheck());

    m_Binder->Bind(
        AddParameter(QStringLiteral("UDP_ADDRESS"), Texts::LabelModuleIpAddress, Texts::TipIpAddress),
        QStringLiteral("UDP_ADDRESS"), [](const QString& _text) {
            return Warn(_text.isEmpty() || IsValidModuleIpAddress(_text), Texts::WrongModuleIpWarning);
        });
    // The module's port is the transport's default unless the installer knows better; it is no
    // setting of its own.
    m_ModulePort->setObjectName(QStringLiteral("UDP_PORT"));
    m_ModulePort->setRange(1, 65535);
    // The spin box starts at 6789, and Parameters reads it straight from the box.
    m_ModulePort->setValue(6789);
    m_Captions.AddTip(m_ModulePort, Texts::TipPort);
    auto* portLabel = new QLabel(this);
    m_Captions.Add(portLabel, Texts::LabelModulePort);
    portLabel->setBuddy(m_ModulePort);
    m_ParameterForm->addRow(portLabel, m_ModulePort);

    // The other parameters take what they are given; their absence is checked on connecting.
    for (const char* field : { "QOR_ADDRESS", "ORBITON_ADDRESS", "MARVIKAPI_ADDRESS" })
        m_Binder->Bind(m_Parameters.value(QLatin1String(field)), QLatin1String(field));
    // The address fields are bound only in the loop above, after AddParameter has recorded their
    // editors in m_Parameters. Every store the binder makes, checked or not, then goes to
    // ClearRegistryChoice.
    connect(m_Binder, &TFieldBinder::Stored, this, &TConnectionPage::ClearRegistryChoice);

    m_Password->setObjectName(QStringLiteral("Password"));
    m_Password->setMaxLength(8);
    // Besides the 8-character limit, the pattern refuses ~ < > = | & $ % " , ^ ' and every control
    // character.
    m_Password->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^~<>=|&$%\",^'\\x00-\\x1f]{0,8}")), m_Password));
    m_Captions.AddTip(m_Password, Texts::TipPassword);
    AddRevealToggle(m_Password, m_Captions);
    auto* passwordForm = new QFormLayout(m_PasswordGroup);
    auto* passwordLabel = new QLabel(this);
    m_Captions.Add(passwordLabel, Texts::LabelPassword);
    passwordLabel->setBuddy(m_Password);
    passwordForm->addRow(passwordLabel, m_Password);

    m_ConnectionButtons->setLayout(new QHBoxLayout);
    m_ConnectionButtons->layout()->setContentsMargins(0, 0, 0, 0);

    m_Events->setObjectName(QStringLiteral("RemoterEvents"));
    m_Events->setModel(m_EventsModel);
    m_Events->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_Events->verticalHeader()->hide();
    // Each row is one line of text plus 6 pixels high.
    m_Events->verticalHeader()->setDefaultSectionSize(m_Events->fontMetrics().height() + 6);
    m_Events->setWordWrap(false);
    m_Events->horizontalHeader()->setStretchLastSection(true);
    // One time stamp's width, whatever rows there are yet.
    m_Events->horizontalHeader()->resizeSection(
        0, m_Events->fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00. 00:00:00")) + 24);
    // Each inserted event scrolls the table to its newest row.
    connect(
        m_EventsModel, &QAbstractItemModel::rowsInserted, m_Events, [this] { m_Events->scrollToBottom(); });
    auto* eventGroup = new QGroupBox(this);
    m_Captions.Add(eventGroup, Texts::GroupRemoterEvents);
    auto* eventLayout = new QVBoxLayout(eventGroup);
    eventLayout->addWidget(m_Events);

    // The form keeps a readable width; the event list takes the rest of the page.
    auto* form = new QWidget(this);
    form->setMaximumWidth(820);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(m_ModeGroup);
    formLayout->addWidget(m_ParameterGroup);
    formLayout->addWidget(m_PasswordGroup);
    formLayout->addWidget(m_ConnectionButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(form);
    // The event group gets stretch 1, so it takes all the spare height below the form.
    layout->addWidget(eventGroup, 1);
}

// Creates a line edit named after the field and a label that is its buddy, captions both, and adds
// them as one form row. The editor is recorded under the field name, which ShowParametersOf and
// the address bindings use to look it up.
QLineEdit* TConnectionPage::AddParameter(
    const QString& _field, const TLocalizedText& _label, const TLocalizedText& _tip)
{
    auto* editor = new QLineEdit(this);
    editor->setObjectName(_field);
    auto* label = new QLabel(this);
    label->setBuddy(editor);
    m_Captions.Add(label, _label);
    m_Captions.AddTip(editor, _tip);
    m_ParameterForm->addRow(label, editor);
    m_Parameters.insert(_field, editor);
    return editor;
}

QLineEdit* TConnectionPage::ParameterEditor(const QString& _field) const
{
    // An unknown field gives nullptr.
    return m_Parameters.value(_field, nullptr);
}

void TConnectionPage::SetModeActions(const QList<QAction*>& _actions)
{
    // Each call appends more buttons to the mode group's horizontal layout.
    for (QAction* action : _actions)
        m_ModeGroup->layout()->addWidget(ActionButton(action, m_ModeGroup));
}

void TConnectionPage::SetConnectionActions(const QList<QAction*>& _actions)
{
    for (QAction* action : _actions)
        m_ConnectionButtons->layout()->addWidget(ActionButton(action, m_ConnectionButtons));
    // The trailing stretch keeps the connection buttons packed to the left.
    static_cast<QHBoxLayout*>(m_ConnectionButtons->layout())->addStretch(1);
}

void TConnectionPage::ShowParametersOf(TConnectionMode _mode, bool _powerUser)
{
    // Fields without an editor are skipped.
    const auto show = [this](const char* _field, bool _visible) {
        if (QLineEdit* editor = m_Parameters.value(QLatin1String(_field)))
            m_ParameterForm->setRowVisible(editor, _visible);
    };
    const bool qor = _mode == cmQOR;
    const bool orbiton = _mode == cmOrbiton;
    const bool cloud = _mode == cmMarvikApi;
    const bool udp = _mode == cmUDP;
    for (const char* field : { "QOR_ADDRESS", "QOR_PORT", "QOR_GROUP", "QOR_IDENTIFIER" })
        show(field, qor);
    for (const char* field : { "ORBITON_ADDRESS", "ORBITON_PORT", "ORBITON_IDENTIFIER" })
        show(field, orbiton);
    show("MARVIKAPI_IDENTIFIER", cloud);
    // For cmMarvikApi, a user who is not a power user sees only the identifier row; the address
    // and port rows follow the power-user flag.
    show("MARVIKAPI_ADDRESS", cloud && _powerUser);
    show("MARVIKAPI_PORT", cloud && _powerUser);
    show("UDP_ADDRESS", udp);
    // The module port is a spin box outside m_Parameters, so its row is shown or hidden directly.
    m_ParameterForm->setRowVisible(m_ModulePort, udp);
    // cmOrbiton, for example, shows the three ORBITON rows and hides all the others, this hint
    // included.
    m_ParameterForm->setRowVisible(m_UsbHint, _mode == cmUSB || _mode == cmNone);
}

TConnectionParameters TConnectionPage::Parameters() const
{
    TConnectionParameters parameters;
    // Values come from the stored settings, so text that a check refused is not seen here; only
    // the UDP port is taken from its spin box, as it is no setting.
    parameters.QorAddress = m_DmMain.Setting(QStringLiteral("QOR_ADDRESS")).toString();
    parameters.QorPort = uint32_t(m_DmMain.SettingInt(QStringLiteral("QOR_PORT")));
    parameters.QorGroup = m_DmMain.Setting(QStringLiteral("QOR_GROUP")).toString();
    parameters.QorIdentifier = m_DmMain.Setting(QStringLiteral("QOR_IDENTIFIER")).toString();
    parameters.QorMultiRemoter = m_DmMain.SettingInt(QStringLiteral("QOR_MULTIREMOTER")) == 1;
    parameters.OrbitonAddress = m_DmMain.Setting(QStringLiteral("ORBITON_ADDRESS")).toString();
    parameters.OrbitonPort = uint32_t(m_DmMain.SettingInt(QStringLiteral("ORBITON_PORT")));
    parameters.OrbitonIdentifier = m_DmMain.Setting(QStringLiteral("ORBITON_IDENTIFIER")).toString();
    parameters.MarvikApiAddress = m_DmMain.Setting(QStringLiteral("MARVIKAPI_ADDRESS")).toString();
    parameters.MarvikApiPort = uint32_t(m_DmMain.SettingInt(QStringLiteral("MARVIKAPI_PORT")));
    parameters.MarvikApiIdentifier = m_DmMain.Setting(QStringLiteral("MARVIKAPI_IDENTIFIER")).toString();
    parameters.UdpAddress = m_DmMain.Setting(QStringLiteral("UDP_ADDRESS")).toString();
    parameters.UdpPort = uint16_t(m_ModulePort->value());
    return parameters;
}

// Does nothing while the settings are applying a registry module, so filling in that module's own
// parameters does not clear the choice that brought them.
void TConnectionPage::ClearRegistryChoice(const QString& _field)
{
    // A parameter typed by hand no longer belongs to the registry module chosen for the mode.
    if (m_DmMain.Settings().ApplyingRegistryModule())
        return;
    // The mode prefix is the text before the first underscore: "ORBITON_PORT" gives "ORBITON", so
    // ORBITON_MODULE and ORBITON_MODULE_BACKUP are the choices cleared, where the table has them
    // and they are not empty.
    const QString prefix = _field.section(u'_', 0, 0);
    for (const QString& choice :
        { prefix + QStringLiteral("_MODULE"), prefix + QStringLiteral("_MODULE_BACKUP") })
        if (m_DmMain.SettingsTable().FieldIndex(choice) >= 0
            && !m_DmMain.Setting(choice).toString().isEmpty())
            m_DmMain.SetSetting(choice, QString());
    // Emitted after every hand edit, whether or not a choice was cleared.
    Q_EMIT ParameterEdited(_field);
}

void TConnectionPage::Localize()
{
    m_Captions.Localize();
    // The events model has texts of its own to relabel.
    m_EventsModel->Localize();
}
