/*
 * Edits one schema row of TShemas: its name and, for each channel slot, a channel combo and a
 * channel type combo. All of them are bound to the row's fields through a TFieldBinder that writes
 * edits straight into the table. After each stored edit the binder refreshes the editors, and type
 * combos are enabled only for slots that hold a channel. DoBeforeShow loads the editors and
 * decides whether the name may change; Accept commits pending edits, checks the name and channels
 * in order, and posts the row. When CancelOnClose reports true on closing, the row goes back
 * through CancelShema.
 */
#include "ui/frmshemadlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/schemas/shemas.h"
#include "model/tables/recordstatus.h"
#include "ui/fieldbinder.h"
#include "ui/frmmessagedlg.h"
#include "ui/nameeditor.h"
#include "ui/okcancelbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Field name of one slot's part; slot 2 with "CHANNEL" gives PR2_CHANNEL.
QString SlotField(int _slot, const char* _part)
{
    return QStringLiteral("PR%1_%2").arg(_slot).arg(QLatin1String(_part));
}
} // namespace

TfrmShemaDlg::TfrmShemaDlg(TShemas& _shemas, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmShemaDlg"))
    , m_Shemas(_shemas)
    , m_Binder(new TFieldBinder(
          _shemas.Table(),
          [&_shemas](const QString& _field, const QString& _text) {
              // A store is refused when the table is not editing or the field rejects the text.
              // The refusal carries the table's last error as an error message.
              TMemTable& table = _shemas.Table();
              if (!table.Editing() || !table.FieldByName(_field)->SetAsString(_text))
                  return TStoreResult::Refused(mtError, table.LastError());
              return TStoreResult();
          },
          this))
    , m_Name(new QLineEdit(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmShemaDlg"));
    m_Captions.Add(this, Texts::ShemaDlgCaption);
    // Refusals from the binder are shown as message boxes over this dialog.
    m_Binder->SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(this, _type, _text); });

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(this);
    m_Captions.Add(nameLabel, Texts::LabelName);
    nameLabel->setBuddy(m_Name);
    m_Name->setObjectName(QStringLiteral("NAME"));
    SetUpNameEditor(m_Name, m_Captions);
    m_Binder->Bind(m_Name, QStringLiteral("NAME"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_Name, 0, 1, 1, 2);

    auto* channelHeading = new QLabel(this);
    m_Captions.Add(channelHeading, Texts::LabelShemaChannel);
    auto* typeHeading = new QLabel(this);
    m_Captions.Add(typeHeading, Texts::LabelShemaChannelType);
    grid->addWidget(channelHeading, 1, 1);
    grid->addWidget(typeHeading, 1, 2);
    // Row 0 holds the name and row 1 the headings, so slot n sits on grid row n+1.
    for (int slot = 1; slot <= TShemas::ChannelCount; ++slot) {
        auto* label = new QLabel(this);
        m_Captions.Add(label, Texts::LabelShemaSlot, QString::number(slot));
        auto* channel = new QComboBox(this);
        channel->setObjectName(SlotField(slot, "CHANNEL"));
        // The channel combo stores the chosen channel's NAME and shows its FRIENDLY_NAME; the type
        // combo stores an ID and shows a CAPTION.
        m_Binder->Bind(channel, SlotField(slot, "CHANNEL"), &_shemas.Channels(), QStringLiteral("NAME"),
            QStringLiteral("FRIENDLY_NAME"));
        auto* type = new QComboBox(this);
        type->setObjectName(SlotField(slot, "REQUIRED"));
        m_Binder->Bind(type, SlotField(slot, "REQUIRED"), &_shemas.ChannelTypes(), QStringLiteral("ID"),
            QStringLiteral("CAPTION"));
        label->setBuddy(channel);
        channel->setMinimumWidth(220);
        type->setMinimumWidth(140);
        grid->addWidget(label, slot + 1, 0);
        grid->addWidget(channel, slot + 1, 1);
        grid->addWidget(type, slot + 1, 2);
        m_Channels.at(size_t(slot - 1)) = channel;
        m_Types.at(size_t(slot - 1)) = type;
    }
    grid->setColumnStretch(1, 1);
    // Choosing or clearing a channel decides whether it has a required/reserve flag.
    // The table's handlers complete the other half of a channel; the editors show it at once.
    connect(m_Binder, &TFieldBinder::Stored, this, [this] {
        m_Binder->Refresh();
        ApplyChannelRules();
    });

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
    SetInitPhase(false);
}

void TfrmShemaDlg::Localize()
{
    m_Captions.Localize();
}

void TfrmShemaDlg::ApplyChannelRules()
{
    TMemTable& table = m_Shemas.Table();
    for (int slot = 1; slot <= TShemas::ChannelCount; ++slot) {
        // A slot has a channel only when the table is active, has rows, and the slot's CHANNEL
        // field is not empty. Otherwise its type combo is disabled.
        const bool hasChannel = table.Active() && !table.IsEmpty()
            && !table.FieldValue(SlotField(slot, "CHANNEL")).toString().isEmpty();
        m_Types.at(size_t(slot - 1))->setEnabled(hasChannel);
    }
}

void TfrmShemaDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    TMemTable& table = m_Shemas.Table();
    // The name of the row being cloned is kept so that Accept can refuse a clone that still
    // carries it.
    m_ClonedName = EditState() == esClone ? table.FieldValue(QStringLiteral("NAME")).toString() : QString();
    // The name is the row's key towards the module: a schema the module has keeps it.
    m_Name->setEnabled(EditState() == esAppend || EditState() == esClone);
    // Refresh(true) reloads the editors from the row before the type combos are enabled or
    // disabled to match.
    m_Binder->Refresh(true);
    ApplyChannelRules();
}

void TfrmShemaDlg::DoAfterShow()
{
    // Focus goes to the name when it may be edited, and to the first channel otherwise.
    if (m_Name->isEnabled())
        m_Name->setFocus();
    else
        m_Channels.front()->setFocus();
}

void TfrmShemaDlg::Refuse(const QString& _text, QWidget* _focus)
{
    ShowWarning(this, _text);
    _focus->setFocus();
}

bool TfrmShemaDlg::Accept()
{
    // Pending editor text is written to the row first; a refused store stops OK.
    if (!m_Binder->CommitAll())
        return false;
    TMemTable& table = m_Shemas.Table();
    const QString name = table.FieldValue(QStringLiteral("NAME")).toString();
    if (name.isEmpty()) {
        Refuse(Tr(Texts::NameIsRequired), m_Name);
        return false;
    }
    // A row being inserted is no row of the table yet: every row holding the name is another one.
    const qint64 recId = table.State() == tsInsert ? 0 : table.RecId();
    // A clone whose name was not changed is refused before the general uniqueness check.
    if (name == m_ClonedName) {
        Refuse(Tr(Texts::NameIsNotUnique), m_Name);
        return false;
    }
    if (const auto refusal = m_Shemas.CheckShemaName(name, recId)) {
        Refuse(*refusal, m_Name);
        return false;
    }
    // Slot 1's channel is always collected, even when empty; empty later slots are skipped, so
    // they never clash with each other. For channels A, empty and A in slots 1 to 3, slot 3 is
    // refused and its combo takes the focus.
    QStringList collected { table.FieldValue(SlotField(1, "CHANNEL")).toString() };
    for (int slot = 2; slot <= TShemas::ChannelCount; ++slot) {
        const QString channel = table.FieldValue(SlotField(slot, "CHANNEL")).toString();
        if (channel.isEmpty())
            continue;
        if (collected.contains(channel)) {
            Refuse(Tr(Texts::ServerIsNotUnique), m_Channels.at(size_t(slot - 1)));
            return false;
        }
        collected.append(channel);
    }
    // An appended row is posted as new; any other state, clone included, is posted as modified.
    if (!m_Shemas.PostShema(EditState() == esAppend ? ssNew : ssModified)) {
        ShowError(this, table.LastError());
        return false;
    }
    CloseWithOk();
    return true;
}

void TfrmShemaDlg::done(int _result)
{
    // When CancelOnClose reports true, the edit is rolled back before the dialog finishes,
    // whichever way it was closed.
    if (CancelOnClose())
        m_Shemas.CancelShema();
    TfrmBaseDlg::done(_result);
}
