#pragma once

#include "model/events/evexcommand.h"
#include "ui/captions.h"
#include "ui/frmbasedlg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TPropertyValueLists;

// What the editor edits: the pulse length of a mono relay or the sequences of a pulse relay.
enum TRPType : uint8_t { rptMono, rptPulse };

// The relay editor of the operation dialog: the pulse length of a mono relay, or the one to three
// on/off/repeat/pause sequences of a pulse relay, each time with its unit.
class TfrmRpEditorDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    // A time entry and its unit.
    struct TTimeEditor
    {
        QLineEdit* Value = nullptr;
        QComboBox* Unit = nullptr;
    };
    struct TSequenceEditors
    {
        QGroupBox* Group = nullptr;
        TTimeEditor On;
        TTimeEditor Off;
        TTimeEditor Pause;
        QLineEdit* Repeat = nullptr;
    };

    TfrmRpEditorDlg(TPropertyValueLists& _valueLists, QWidget* _parent = nullptr);

    // Opens the editor for _mode with the parameters _current; on OK _result becomes the new
    // parameters text and true is returned, otherwise _result is left as it was.
    bool GetRpValue(QWidget* _parent, const QString& _mode, QString& _result, const QString& _current);

    TRPType RpType() const { return m_RPType; }
    const TTimeEditor& Duration() const { return m_Duration; }
    QComboBox* CountEditor() const { return m_Count; }
    const TSequenceEditors& Sequence(int _index) const { return m_Sequences.at(size_t(_index)); }
    QPushButton* OkButton() const { return m_Ok; }

    // The checks of OK; true when the dialog closed with OK.
    bool Accept();
    // The parameters text the fields make now.
    QString Value() const;
    void Localize() override;

protected:
    void DoAfterShow() override;

private:
    TTimeEditor NewTimeEditor(const QString& _name);
    void ShowTime(const TTimeEditor& _editor, std::optional<qint64> _milliseconds);
    std::optional<qint64> Milliseconds(const TTimeEditor& _editor) const;
    // The range rule of a time entry: below 5 ms becomes 5 ms, above an hour 60 minutes.
    void ApplyRange(const TTimeEditor& _editor);
    void ApplyCount();
    void Fill(const QString& _mode, const QString& _current);
    // The sequences in use as the fields say; an empty field reads as 0.
    std::vector<TPulseSequence> Sequences() const;

    TPropertyValueLists& m_ValueLists;
    TCaptions m_Captions;
    TRPType m_RPType = rptMono;
    bool m_OnTimePeriodChange = false;
    QGroupBox* m_MonoGroup;
    QGroupBox* m_PulseGroup;
    TTimeEditor m_Duration;
    QComboBox* m_Count;
    std::array<TSequenceEditors, EvexLimits::MaxSequences> m_Sequences {};
    QPushButton* m_Ok;
};
