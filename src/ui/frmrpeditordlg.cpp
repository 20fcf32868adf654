/*
 * Edits the parameters text of a relay. Fill parses the current text into either the single
 * duration editor (mono) or the sequence editors (pulse), and Value builds the text back from the
 * fields. Each time entry is a digits-only line edit paired with a unit combo: ShowTime writes
 * milliseconds into such a pair, and Milliseconds reads them back through the unit's rate.
 * ApplyRange pulls a finished entry into the pulse time range, and ApplyCount enables only the
 * chosen number of sequences and fills their empty fields. GetRpValue runs Fill, then the modal
 * dialog, then Value on OK; the init phase set around Fill keeps the range rule from acting on
 * values being loaded.
 */
#include "ui/frmrpeditordlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "core/logger.h"
#include "model/properties/propertyconversions.h"
#include "model/properties/propertyvaluelists.h"
#include "ui/frmmessagedlg.h"
#include "ui/okcancelbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <exception>

namespace {

// Accepts zero up to _digits decimal digits, so an empty field passes and no sign or separator can
// be typed. For _digits 2 the pattern is [0-9]{0,2}, which takes "", "7" and "42" but not "123".
// The validator is owned by _parent.
QValidator* DigitsValidator(int _digits, QObject* _parent)
{
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(_digits)), _parent);
}

// Digit limit of each repeat entry, so a typed repeat count lies between 0 and 99.
constexpr int c_RepeatDigits = 2;

} // namespace

TfrmRpEditorDlg::TfrmRpEditorDlg(TPropertyValueLists& _valueLists, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmRpEditorDlg"))
    , m_ValueLists(_valueLists)
    , m_MonoGroup(new QGroupBox(this))
    , m_PulseGroup(new QGroupBox(this))
    , m_Count(new QComboBox(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmRpEditorDlg"));
    m_Captions.Add(this, Texts::RpEditorDlgCaption);

    auto* monoLayout = new QHBoxLayout(m_MonoGroup);
    auto* durationLabel = new QLabel(m_MonoGroup);
    m_Captions.Add(durationLabel, Texts::LabelDuration);
    m_Duration = NewTimeEditor(QStringLiteral("Duration"));
    monoLayout->addWidget(durationLabel);
    monoLayout->addWidget(m_Duration.Value);
    monoLayout->addWidget(m_Duration.Unit);
    monoLayout->addStretch(1);

    auto* pulseLayout = new QVBoxLayout(m_PulseGroup);
    auto* countRow = new QHBoxLayout;
    auto* countLabel = new QLabel(m_PulseGroup);
    m_Captions.Add(countLabel, Texts::LabelSequenceCount);
    m_Count->setObjectName(QStringLiteral("SequenceCount"));
    // Each item carries its count as item data. ApplyCount, Fill and Sequences read and select by
    // that data, not by the index.
    for (int count = 1; count <= EvexLimits::MaxSequences; ++count)
        m_Count->addItem(QString::number(count), count);
    connect(m_Count, &QComboBox::currentIndexChanged, this, [this] { ApplyCount(); });
    countRow->addWidget(countLabel);
    countRow->addWidget(m_Count);
    countRow->addStretch(1);
    pulseLayout->addLayout(countRow);
    // Titles of the sequence groups in order; index picks the title for the group built in this
    // pass.
    const TLocalizedText* titles[]
        = { &Texts::LabelFirstSequence, &Texts::LabelSecondSequence, &Texts::LabelThirdSequence };
    for (int index = 0; index < EvexLimits::MaxSequences; ++index) {
        TSequenceEditors& sequence = m_Sequences.at(size_t(index));
        sequence.Group = new QGroupBox(m_PulseGroup);
        m_Captions.Add(sequence.Group, *titles[index]);
        // Object names such as Sequence1On, Sequence1OnUnit and Sequence1Repeat are built from
        // this prefix.
        const QString prefix = QStringLiteral("Sequence%1").arg(index + 1);
        sequence.On = NewTimeEditor(prefix + QStringLiteral("On"));
        sequence.Off = NewTimeEditor(prefix + QStringLiteral("Off"));
        sequence.Pause = NewTimeEditor(prefix + QStringLiteral("Pause"));
        sequence.Repeat = new QLineEdit(this);
        sequence.Repeat->setObjectName(prefix + QStringLiteral("Repeat"));
        sequence.Repeat->setValidator(DigitsValidator(c_RepeatDigits, sequence.Repeat));
        sequence.Repeat->setMaximumWidth(60);
        auto* grid = new QGridLayout(sequence.Group);
        int row = 0;
        // Rows 0 to 2 of each grid hold the on, off and pause times, with the value in column 1
        // and the unit in column 2. The repeat entry follows on row 3.
        for (const auto& [caption, editor] :
            { std::pair { &Texts::LabelOn, &sequence.On }, std::pair { &Texts::LabelOff, &sequence.Off },
                std::pair { &Texts::LabelPause, &sequence.Pause } }) {
            auto* label = new QLabel(sequence.Group);
            m_Captions.Add(label, *caption);
            grid->addWidget(label, row, 0);
            grid->addWidget(editor->Value, row, 1);
            grid->addWidget(editor->Unit, row, 2);
            ++row;
        }
        auto* repeatLabel = new QLabel(sequence.Group);
        m_Captions.Add(repeatLabel, Texts::LabelRepeatCount);
        grid->addWidget(repeatLabel, row, 0);
        grid->addWidget(sequence.Repeat, row, 1);
        // Column 3 stays empty and takes the spare width, so the entries keep their set widths on
        // the left.
        grid->setColumnStretch(3, 1);
        pulseLayout->addWidget(sequence.Group);
    }

    auto* range = new QLabel(this);
    range->setWordWrap(true);
    m_Captions.Add(range, Texts::PulseTimeRange);

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_MonoGroup);
    layout->addWidget(m_PulseGroup);
    layout->addWidget(range);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // Ending the init phase here lets ApplyRange act on user edits; Fill sets the phase again
    // while it loads values.
    SetInitPhase(false);
}

TfrmRpEditorDlg::TTimeEditor TfrmRpEditorDlg::NewTimeEditor(const QString& _name)
{
    // The pair holds only the two widget pointers, so the lambdas below can copy it and stay valid
    // after this struct is gone. The unit combo stays empty until ShowTime fills it.
    TTimeEditor editor { new QLineEdit(this), new QComboBox(this) };
    editor.Value->setObjectName(_name);
    editor.Value->setValidator(DigitsValidator(EvexLimits::MaxTimeDigits, editor.Value));
    editor.Value->setMaximumWidth(100);
    editor.Unit->setObjectName(_name + QStringLiteral("Unit"));
    // Both leaving the entry and picking another unit can move the time out of range, so both run
    // the range rule.
    connect(editor.Value, &QLineEdit::editingFinished, this, [this, editor] { ApplyRange(editor); });
    connect(editor.Unit, &QComboBox::activated, this, [this, editor] { ApplyRange(editor); });
    return editor;
}

void TfrmRpEditorDlg::Localize()
{
    m_Captions.Localize();
}

void TfrmRpEditorDlg::ShowTime(const TTimeEditor& _editor, std::optional<qint64> _milliseconds)
{
    // The unit list follows the language; it is filled again each time a value is shown.
    const int unit = _milliseconds ? OptimizeTimeMeValue(int(*_milliseconds)).Unit : tuMillisecond;
    // The list is rebuilt from the Measurements table, with each unit's ID as item data. An
    // inactive table leaves the list empty.
    _editor.Unit->clear();
    TMemTable& units = m_ValueLists.Measurements();
    const int id = units.FieldIndex(QStringLiteral("ID"));
    const int name = units.FieldIndex(QStringLiteral("NAME"));
    for (int row = 0; units.Active() && row < units.RecordCount(); ++row)
        _editor.Unit->addItem(units.RowDisplayText(row, name), units.RowValue(row, id).toInt());
    // findData gives -1 when the unit is not in the list, and qMax turns that into the first item.
    // With no time given, the millisecond unit is chosen and the entry is cleared below.
    _editor.Unit->setCurrentIndex(qMax(0, _editor.Unit->findData(unit)));
    _editor.Value->setText(
        _milliseconds ? QString::number(OptimizeTimeMeValue(int(*_milliseconds)).Quantity) : QString());
}

std::optional<qint64> TfrmRpEditorDlg::Milliseconds(const TTimeEditor& _editor) const
{
    bool ok = false;
    // An empty or non-numeric entry fails toLongLong and reads as no time. Otherwise the quantity
    // is multiplied by the rate GetRate gives for the unit id of the current combo item.
    const qint64 value = _editor.Value->text().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value * m_ValueLists.GetRate(_editor.Unit->currentData().toInt());
}

void TfrmRpEditorDlg::ApplyRange(const TTimeEditor& _editor)
{
    // Ignores edits while values are loaded, and while its own ShowTime call below rewrites the
    // entry.
    if (InitPhase() || m_OnTimePeriodChange)
        return;
    const std::optional<qint64> value = Milliseconds(_editor);
    if (!value)
        return;
    // Bounding to 0..MaxTimeMs+1 first keeps the int conversion in range for huge entries, while
    // ClampPulseTime still receives a value above the maximum. An entry already in range comes
    // back unchanged and is left as typed.
    const int clamped = ClampPulseTime(int(qBound(qint64(0), *value, qint64(EvexLimits::MaxTimeMs) + 1)));
    if (clamped == *value)
        return;
    // The clamped time is shown through ShowTime, which may also switch the unit to the one
    // OptimizeTimeMeValue picks.
    m_OnTimePeriodChange = true;
    ShowTime(_editor, clamped);
    m_OnTimePeriodChange = false;
}

void TfrmRpEditorDlg::ApplyCount()
{
    // Sequences below the chosen count are in use. For a count of 2, the first two groups are
    // enabled and the rest are disabled.
    const int count = m_Count->currentData().toInt();
    for (int index = 0; index < EvexLimits::MaxSequences; ++index) {
        TSequenceEditors& sequence = m_Sequences.at(size_t(index));
        const bool active = index < count;
        sequence.Group->setEnabled(active);
        // Clearing an unused sequence means that turning it back on later starts from the defaults
        // below, not from its earlier values.
        if (!active) {
            for (const TTimeEditor* editor : { &sequence.On, &sequence.Off, &sequence.Pause })
                editor->Value->clear();
            sequence.Repeat->clear();
            continue;
        }
        // Only empty fields get the minimum time and repeat count, so values already entered or
        // loaded by Fill are kept.
        for (const TTimeEditor* editor : { &sequence.On, &sequence.Off, &sequence.Pause })
            if (editor->Value->text().isEmpty())
                ShowTime(*editor, EvexLimits::MinTimeMs);
        if (sequence.Repeat->text().isEmpty())
            sequence.Repeat->setText(QString::number(EvexLimits::MinRepeat));
    }
}

void TfrmRpEditorDlg::Fill(const QString& _mode, const QString& _current)
{
    // The init phase covers the whole load, so ApplyRange leaves the loaded values alone. Any
    // _mode other than c_RelayModeMono is treated as a pulse relay.
    SetInitPhase(true);
    m_RPType = _mode == c_RelayModeMono ? rptMono : rptPulse;
    // A pulse relay leaves the duration editor empty. A mono relay leaves every sequence editor
    // empty, because its sequence list stays empty.
    ShowTime(
        m_Duration, m_RPType == rptMono ? std::optional<qint64>(ParseMonoLength(_current)) : std::nullopt);
    const std::vector<TPulseSequence> sequences
        = m_RPType == rptPulse ? ParsePulseSequences(_current) : std::vector<TPulseSequence>();
    for (int index = 0; index < EvexLimits::MaxSequences; ++index) {
        TSequenceEditors& editors = m_Sequences.at(size_t(index));
        const bool given = index < int(sequences.size());
        // Sequences beyond those parsed are shown empty, with the unit reset to milliseconds.
        const auto time = [&](int _ms) { return given ? std::optional<qint64>(_ms) : std::nullopt; };
        ShowTime(editors.On, time(given ? sequences.at(size_t(index)).OnMs : 0));
        ShowTime(editors.Off, time(given ? sequences.at(size_t(index)).OffMs : 0));
        ShowTime(editors.Pause, time(given ? sequences.at(size_t(index)).PauseMs : 0));
        editors.Repeat->setText(given ? QString::number(sequences.at(size_t(index)).Repeat) : QString());
    }
    {
        // Signals are blocked so that selecting the count does not run ApplyCount now, which would
        // fill empty fields during the load. DoAfterShow runs it once the dialog is up.
        const QSignalBlocker blocker(m_Count);
        // With no parsed sequences, one is still selected, and more than the maximum selects the
        // maximum. For 0 the count shown is 1.
        const int count = qBound(1, int(sequences.size()), EvexLimits::MaxSequences);
        m_Count->setCurrentIndex(qMax(0, m_Count->findData(count)));
    }
    m_MonoGroup->setVisible(m_RPType == rptMono);
    m_PulseGroup->setVisible(m_RPType == rptPulse);
    SetInitPhase(false);
    // Hiding one group changes the needed size, so the dialog is resized to fit the group left
    // visible.
    adjustSize();
}

void TfrmRpEditorDlg::DoAfterShow()
{
    if (m_RPType == rptMono) {
        m_Duration.Value->setFocus();
        return;
    }
    // Pulse relays only: enables the chosen sequences and fills their empty fields before focusing
    // the first on-time.
    ApplyCount();
    m_Sequences.front().On.Value->setFocus();
}

std::vector<TPulseSequence> TfrmRpEditorDlg::Sequences() const
{
    std::vector<TPulseSequence> sequences;
    const int count = m_Count->currentData().toInt();
    // The index is also bounded by MaxSequences, which keeps the loop within the array whatever
    // the combo holds. Empty fields read as 0; an empty repeat becomes 0 through toInt.
    for (int index = 0; index < count && index < EvexLimits::MaxSequences; ++index) {
        const TSequenceEditors& editors = m_Sequences.at(size_t(index));
        TPulseSequence sequence;
        sequence.OnMs = int(Milliseconds(editors.On).value_or(0));
        sequence.OffMs = int(Milliseconds(editors.Off).value_or(0));
        sequence.PauseMs = int(Milliseconds(editors.Pause).value_or(0));
        sequence.Repeat = editors.Repeat->text().toInt();
        sequences.push_back(sequence);
    }
    return sequences;
}

QString TfrmRpEditorDlg::Value() const
{
    // A mono relay's text comes from the duration alone, or from 0 when the entry is empty. For a
    // pulse relay the repeat counts go through ClampRepeat first, while the times are used as the
    // fields give them.
    if (m_RPType == rptMono)
        return BuildMonoParameters(int(Milliseconds(m_Duration).value_or(0)));
    std::vector<TPulseSequence> sequences = Sequences();
    for (TPulseSequence& sequence : sequences)
        sequence.Repeat = ClampRepeat(sequence.Repeat);
    return BuildPulseParameters(sequences);
}

bool TfrmRpEditorDlg::Accept()
{
    if (m_RPType == rptPulse) {
        // Only pulse relays are checked; a mono relay closes with OK whatever its duration.
        if (const auto refusal = ValidatePulseSequences(Sequences())) {
            ShowWarning(this, *refusal);
            // The first time of the sequences in use that is not above 0 takes the entry.
            for (int index = 0; index < m_Count->currentData().toInt(); ++index) {
                const TSequenceEditors& editors = m_Sequences.at(size_t(index));
                for (const TTimeEditor* editor : { &editors.On, &editors.Off, &editors.Pause })
                    if (Milliseconds(*editor).value_or(0) <= 0) {
                        editor->Value->setFocus();
                        return false;
                    }
            }
            // Reached when every in-use time is above 0. The warning has been shown and the focus
            // stays where it was.
            return false;
        }
    }
    CloseWithOk();
    return true;
}

bool TfrmRpEditorDlg::GetRpValue(
    QWidget* _parent, const QString& _mode, QString& _result, const QString& _current)
{
    // _result is set to _current first, so a cancelled dialog or a failing Value leaves the caller
    // with the old parameters.
    _result = _current;
    Fill(_mode, _current);
    if (ShowModal(_parent) != mrOk)
        return false;
    // A failure while building the text is logged under this method's name and passed on unchanged
    // to the caller.
    try {
        _result = Value();
    } catch (const std::exception& _error) {
        Log(ltError, QStringLiteral("GetRpValue (frmRpEditorDlg)"), QString::fromUtf8(_error.what()));
        throw;
    }
    return true;
}
