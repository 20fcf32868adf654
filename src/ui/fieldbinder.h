#pragma once

#include "protocol/job.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TMemTable;

// What storing an editor's entry came to.
struct TStoreResult
{
    bool Stored = true;
    // A refusal's reason, or a correction the store made (a value set to its nearest bound).
    TMessageType MessageType = mtNone;
    QString Message;

    static TStoreResult Refused(TMessageType _type, const QString& _message)
    {
        return { false, _type, _message };
    }
};

// Keeps editors showing the fields of one record of a table, and stores what the user enters
// through a store function (which runs the value rules and the change handlers). The table is the
// only keeper of the values: an editor holds an entry only until it is stored, and every change of
// the record (a handler, a read, another editor) is shown at once.
//
// An entry is stored when the editor is left or Return is pressed, when a list choice is made, or
// when Commit is called (an action runs). A refused entry stays in its editor with the focus, and
// HasValidationError() holds until the entry is corrected or Escape restores the stored value.
class TFieldBinder : public QObject
{
    Q_OBJECT
public:
    using TStoreFunction = std::function<TStoreResult(const QString& _field, const QString& _text)>;
    // A check of the entry before it is stored; the message when refused.
    using TCheckFunction = std::function<std::optional<TStoreResult>(const QString& _text)>;
    using TMessageFunction = std::function<void(TMessageType _type, const QString& _text)>;
    // The name of a field as the user knows it (its editor's label), or empty.
    using TCaptionFunction = std::function<QString(const QString& _field)>;
    // What a choice shows for a value its lookup does not hold (empty: nothing).
    using TUnlistedFunction = std::function<QString(const QString& _value)>;

    TFieldBinder(TMemTable& _table, TStoreFunction _store, QObject* _parent = nullptr);

    void SetMessageHandler(TMessageFunction _handler) { m_ShowMessage = std::move(_handler); }
    // Refusals name the field by this caption instead of its key.
    void SetFieldCaption(TCaptionFunction _caption) { m_FieldCaption = std::move(_caption); }
    // A refusal of the field's value ("KEY: reason") with the field named by its caption.
    QString NamedMessage(const QString& _field, const QString& _message) const;

    // Text entry. Floating-point fields take a decimal comma as well.
    void Bind(QLineEdit* _editor, const QString& _field, TCheckFunction _check = {});
    // A choice from a lookup table: the items show _captionField, the field takes _keyField.
    void Bind(QComboBox* _editor, const QString& _field, TMemTable* _lookup, const QString& _keyField,
        const QString& _captionField, TUnlistedFunction _unlisted = {});
    // On/off: 1 and 0 (or true and false for a boolean field).
    void Bind(QCheckBox* _editor, const QString& _field);

    // Stores a pending entry of the editor; false when it was refused.
    bool Commit(QWidget* _editor);
    // Commit of a refused entry and of the editor that has the focus, when it is one of ours;
    // false while an entry stays refused.
    bool CommitFocused();
    // Commit of every editor's pending entry (a dialog's OK); false when one was refused.
    bool CommitAll();
    // Throws away a pending entry.
    void Revert(QWidget* _editor);
    // Draws the editor as refused (a write turned its value down) until its next store.
    void MarkRefused(QWidget* _editor, bool _refused);
    // Shows every field whose value changed again (every field when _force); pending entries are
    // kept unless _force.
    void Refresh(bool _force = false);

    bool HasValidationError() const { return !m_FailedEditor.isNull(); }
    QWidget* FailedEditor() const { return m_FailedEditor.data(); }
    // True when the editor's entry differs from what the record holds.
    bool IsPending(QWidget* _editor) const;

    QWidget* Editor(const QString& _field) const { return m_Editors.value(_field).data(); }
    QString FieldOf(const QWidget* _editor) const;
    QStringList Fields() const { return m_Editors.keys(); }
    TMemTable& Table() const { return m_Table; }

Q_SIGNALS:
    // An entry was stored into the field.
    void Stored(const QString& _field);

protected:
    bool eventFilter(QObject* _watched, QEvent* _event) override;

private:
    struct TBinding
    {
        QString Field;
        TCheckFunction Check;
        QPointer<TMemTable> Lookup;
        QString KeyField;
        QString CaptionField;
        TUnlistedFunction Unlisted;
        // What the editor showed last from the record.
        QString Shown;
    };

    QString StoredText(const QString& _field) const;
    QString EntryText(QWidget* _editor) const;
    void Show(QWidget* _editor, TBinding& _binding);
    // True when the editor shows the record's value and nothing else.
    bool IsShowing(QWidget* _editor, const TBinding& _binding) const;
    void FillItems(QComboBox* _editor, TBinding& _binding);
    static void ShowUnlisted(QComboBox* _editor, const TBinding& _binding, const QString& _value);
    bool Store(QWidget* _editor, const QString& _text);
    void Report(TMessageType _type, const QString& _text);

    TMemTable& m_Table;
    TStoreFunction m_Store;
    TMessageFunction m_ShowMessage;
    TCaptionFunction m_FieldCaption;
    QHash<QString, QPointer<QWidget>> m_Editors;
    QHash<QWidget*, TBinding> m_Bindings;
    QPointer<QWidget> m_FailedEditor;
    bool m_Storing = false;
    bool m_Refreshing = false;
};
