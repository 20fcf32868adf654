/*
 * Binds line edits, combo boxes and check boxes to fields of the current record of one TMemTable.
 * Each editor has a TBinding that remembers the text it last showed from the record. Table
 * notifications run Refresh, which redraws only editors that hold no pending or refused entry and
 * do not already show the stored value. User actions reach Commit, which turns the editor's
 * content into text and passes it to Store when it differs from what was shown. Store runs the
 * optional check, then the store function, and either redraws the editor and emits Stored, or
 * marks it refused and keeps it as m_FailedEditor until a later store, Revert or Escape clears it.
 */
#include "ui/fieldbinder.h"

#include "common/memtable.h"
#include "ui/editmarks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

TFieldBinder::TFieldBinder(TMemTable& _table, TStoreFunction _store, QObject* _parent)
    : QObject(_parent)
    , m_Table(_table)
    , m_Store(std::move(_store))
{
    // All four table signals lead to Refresh, which itself skips pending and refused editors.
    const auto refresh = [this] { Refresh(); };
    connect(&m_Table, &TMemTable::RowChanged, this, refresh);
    // Refusal marks are cleared only on a reset, and the failed editor keeps its mark because its
    // refused entry still stands.
    connect(&m_Table, &TMemTable::TableReset, this, [this] {
        // A record read or loaded anew owes nothing to a value a write refused before.
        for (auto it = m_Bindings.constBegin(); it != m_Bindings.constEnd(); ++it)
            if (it.key() != m_FailedEditor)
                SetEditMark(it.key(), emRefused, false);
        Refresh();
    });
    connect(&m_Table, &TMemTable::CurrentChanged, this, refresh);
    connect(&m_Table, &TMemTable::StateChanged, this, refresh);
}

// An inactive or empty table or an unknown field gives empty text, so the editor shows blank
// instead of failing.
QString TFieldBinder::StoredText(const QString& _field) const
{
    if (!m_Table.Active() || m_Table.IsEmpty() || m_Table.FieldIndex(_field) < 0)
        return QString();
    return m_Table.FieldByName(_field)->AsString();
}

QString TFieldBinder::FieldOf(const QWidget* _editor) const
{
    // The const_cast is needed only because the hash keys are non-const pointers; an unbound
    // editor gives an empty field name.
    const auto it = m_Bindings.constFind(const_cast<QWidget*>(_editor));
    return it == m_Bindings.constEnd() ? QString() : it->Field;
}

void TFieldBinder::Bind(QLineEdit* _editor, const QString& _field, TCheckFunction _check)
{
    TBinding binding;
    binding.Field = _field;
    binding.Check = std::move(_check);
    if (m_Table.FieldIndex(_field) >= 0) {
        const TMemField* field = m_Table.FieldByName(_field);
        // A string field with a positive size caps the entry; for example, size 20 stops typing at
        // 20 characters, and other types get no limit.
        if (field->DataType() == ftString && field->Size() > 0)
            _editor->setMaxLength(field->Size());
    }
    // Binding a second editor to the same field replaces the m_Editors entry, so Editor() returns
    // the latest one, while m_Bindings keeps both.
    m_Editors.insert(_field, _editor);
    m_Bindings.insert(_editor, binding);
    // Only line edits get the event filter, so Escape reverts only them.
    _editor->installEventFilter(this);
    connect(_editor, &QLineEdit::editingFinished, this, [this, _editor] { Commit(_editor); });
    // Removing the binding on destruction keeps a dead pointer out of the loops; m_Editors holds
    // QPointer and simply reads null.
    connect(_editor, &QObject::destroyed, this, [this, _editor] { m_Bindings.remove(_editor); });
    // Show is given the stored binding, not the local copy, because it writes Shown into it.
    Show(_editor, m_Bindings[_editor]);
}

void TFieldBinder::Bind(QComboBox* _editor, const QString& _field, TMemTable* _lookup,
    const QString& _keyField, const QString& _captionField, TUnlistedFunction _unlisted)
{
    TBinding binding;
    binding.Field = _field;
    binding.Unlisted = std::move(_unlisted);
    binding.Lookup = _lookup;
    binding.KeyField = _keyField;
    binding.CaptionField = _captionField;
    m_Editors.insert(_field, _editor);
    m_Bindings.insert(_editor, binding);
    // A non-editable box can only hold list items, whose item data is what EntryText reads.
    _editor->setEditable(false);
    // The items must exist before Show, which finds the stored key among them.
    FillItems(_editor, m_Bindings[_editor]);
    if (_lookup)
        connect(_lookup, &TMemTable::TableReset, this, [this, _editor] {
            // The editor may be gone by the time the lookup reloads, so its binding is looked up
            // again before refilling and reselecting.
            auto it = m_Bindings.find(_editor);
            if (it != m_Bindings.end()) {
                FillItems(_editor, *it);
                Show(_editor, *it);
            }
        });
    // activated comes only from a user choice, so the setCurrentIndex in Show never triggers a
    // store.
    connect(_editor, &QComboBox::activated, this, [this, _editor] { Commit(_editor); });
    connect(_editor, &QObject::destroyed, this, [this, _editor] { m_Bindings.remove(_editor); });
    Show(_editor, m_Bindings[_editor]);
}

void TFieldBinder::Bind(QCheckBox* _editor, const QString& _field)
{
    TBinding binding;
    binding.Field = _field;
    m_Editors.insert(_field, _editor);
    m_Bindings.insert(_editor, binding);
    // clicked comes only from the user, not from setChecked, so redrawing never stores.
    connect(_editor, &QCheckBox::clicked, this, [this, _editor] { Commit(_editor); });
    connect(_editor, &QObject::destroyed, this, [this, _editor] { m_Bindings.remove(_editor); });
    Show(_editor, m_Bindings[_editor]);
}

void TFieldBinder::FillItems(QComboBox* _editor, TBinding& _binding)
{
    // Signals are blocked while the list is cleared and refilled, and the previous blocking state
    // is restored afterwards.
    const bool blocked = _editor->blockSignals(true);
    _editor->clear();
    TMemTable* lookup = _binding.Lookup.data();
    if (lookup && lookup->Active()) {
        const int key = lookup->FieldIndex(_binding.KeyField);
        const int caption = lookup->FieldIndex(_binding.CaptionField);
        // A missing key column leaves the list empty; a missing caption column falls back to
        // showing the key. Each item's data is the key as text.
        for (int row = 0; row < lookup->RecordCount() && key >= 0; ++row)
            _editor->addItem(lookup->RowDisplayText(row, caption >= 0 ? caption : key),
                MemValueText(lookup->RowValue(row, key)));
    }
    _editor->blockSignals(blocked);
}

QString TFieldBinder::EntryText(QWidget* _editor) const
{
    if (auto* line = qobject_cast<QLineEdit*>(_editor))
        return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(_editor))
        return combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
    if (auto* check = qobject_cast<QCheckBox*>(_editor)) {
        const QString field = FieldOf(_editor);
        // For example, a checked box on an integer field gives "1", and on a boolean field gives
        // "True".
        const bool boolean
            = m_Table.FieldIndex(field) >= 0 && m_Table.FieldByName(field)->DataType() == ftBoolean;
        if (boolean)
            return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return QString();
}

void TFieldBinder::Show(QWidget* _editor, TBinding& _binding)
{
    const QString text = StoredText(_binding.Field);
    // Shown holds the record's text even when a combo cannot display it (index -1), so later
    // comparisons are against the record.
    _binding.Shown = text;
    if (auto* line = qobject_cast<QLineEdit*>(_editor)) {
        // The text is set only when it differs, which leaves the cursor alone, and the modified
        // flag is cleared either way.
        if (line->text() != text)
            line->setText(text);
        line->setModified(false);
    } else if (auto* combo = qobject_cast<QComboBox*>(_editor)) {
        const bool blocked = combo->blockSignals(true);
        ShowUnlisted(combo, _binding, text);
        // findData returns -1 for a value not in the list, which clears the selection.
        combo->setCurrentIndex(combo->findData(text));
        combo->blockSignals(blocked);
    } else if (auto* check = qobject_cast<QCheckBox*>(_editor)) {
        const bool blocked = check->blockSignals(true);
        // "1", or "true" in any letter case, checks the box; anything else, including empty,
        // unchecks it.
        check->setChecked(
            text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        check->blockSignals(blocked);
    }
}

void TFieldBinder::ShowUnlisted(QComboBox* _editor, const TBinding& _binding, const QString& _value)
{
    // A value the module holds but the list lacks is shown as it is rather than as an empty box;
    // it leaves the list again once another value is shown.
    constexpr int UnlistedRole = Qt::UserRole + 1;
    // The loop runs backwards so removals keep the lower indices valid; an unlisted item for the
    // value now shown stays.
    for (int index = _editor->count() - 1; index >= 0; --index)
        if (_editor->itemData(index, UnlistedRole).toBool() && _editor->itemData(index).toString() != _value)
            _editor->removeItem(index);
    // Only a non-empty value missing from the list is offered to the callback, and an empty
    // caption adds nothing.
    if (_value.isEmpty() || !_binding.Unlisted || _editor->findData(_value) >= 0)
        return;
    const QString caption = _binding.Unlisted(_value);
    if (caption.isEmpty())
        return;
    _editor->addItem(caption, _value);
    _editor->setItemData(_editor->count() - 1, true, UnlistedRole);
}

QString TFieldBinder::NamedMessage(const QString& _field, const QString& _message) const
{
    // For example, field "A.B" with message "A: too large" and caption "Width" gives "Width: too
    // large". Messages without ": ", starting with it, or keyed to another field come back
    // unchanged.
    const qsizetype colon = _message.indexOf(QLatin1String(": "));
    if (!m_FieldCaption || colon <= 0)
        return _message;
    const QString key = _message.left(colon);
    if (key != _field && !_field.startsWith(key + u'.') && !key.startsWith(_field + u'.'))
        return _message;
    const QString caption = m_FieldCaption(_field);
    return caption.isEmpty() ? _message : caption + _message.mid(colon);
}

void TFieldBinder::MarkRefused(QWidget* _editor, bool _refused)
{
    if (m_Bindings.contains(_editor))
        SetEditMark(_editor, emRefused, _refused);
}

bool TFieldBinder::IsPending(QWidget* _editor) const
{
    const auto it = m_Bindings.constFind(_editor);
    if (it == m_Bindings.constEnd())
        return false;
    // Only line edits can be pending, since combos and check boxes commit on every user action.
    if (qobject_cast<QLineEdit*>(_editor))
        return EntryText(_editor) != it->Shown;
    return false;
}

bool TFieldBinder::IsShowing(QWidget* _editor, const TBinding& _binding) const
{
    // Both the record and the editor must still equal Shown; a change on either side means a
    // redraw.
    return StoredText(_binding.Field) == _binding.Shown && EntryText(_editor) == _binding.Shown;
}

void TFieldBinder::Refresh(bool _force)
{
    // A nested call made while the loop runs returns at once, so the bindings are not walked twice
    // at the same time.
    if (m_Refreshing)
        return;
    m_Refreshing = true;
    for (auto it = m_Bindings.begin(); it != m_Bindings.end(); ++it) {
        // An entry the user is still typing stays; the record takes it when it is stored.
        if (!_force && (IsPending(it.key()) || it.key() == m_FailedEditor))
            continue;
        // Most notifications are about another field: an editor that shows its value already is
        // left alone.
        if (!_force && IsShowing(it.key(), it.value()))
            continue;
        Show(it.key(), it.value());
    }
    m_Refreshing = false;
}

bool TFieldBinder::Commit(QWidget* _editor)
{
    auto it = m_Bindings.find(_editor);
    // During a store, a nested commit does nothing. Like every return here, the result tells
    // whether any editor is still refused, not only this one.
    if (it == m_Bindings.end() || m_Storing)
        return !HasValidationError();
    QString text = EntryText(_editor);
    if (text == it->Shown) {
        // The user went back to the stored value, so the earlier refusal no longer stands.
        if (m_FailedEditor == _editor) {
            m_FailedEditor = nullptr;
            SetEditMark(_editor, emRefused, false);
        }
        return !HasValidationError();
    }
    const QString field = it->Field;
    // The comma becomes a dot only after the comparison with Shown; for example, "3,5" is stored
    // as "3.5".
    if (m_Table.FieldIndex(field) >= 0 && m_Table.FieldByName(field)->DataType() == ftFloat)
        text.replace(u',', u'.');
    return Store(_editor, text);
}

bool TFieldBinder::Store(QWidget* _editor, const QString& _text)
{
    // A copy is taken because the store may change m_Bindings; the binding is looked up again
    // afterwards.
    TBinding binding = m_Bindings.value(_editor);
    std::optional<TStoreResult> result;
    if (binding.Check)
        result = binding.Check(_text);
    // A check that returns nothing, or a stored result, lets the store function run, and the
    // store's result replaces the check's; a refusing check skips the store.
    if (!result || result->Stored) {
        m_Storing = true;
        // With no store function the entry counts as stored.
        const TStoreResult stored = m_Store ? m_Store(binding.Field, _text) : TStoreResult();
        m_Storing = false;
        result = stored;
    }
    auto it = m_Bindings.find(_editor);
    // The editor was destroyed during the store, so nothing is shown or reported.
    if (it == m_Bindings.end())
        return false;
    if (result->Stored) {
        if (m_FailedEditor == _editor)
            m_FailedEditor = nullptr;
        SetEditMark(_editor, emRefused, false);
        // The store may have corrected the value, so the editor is redrawn from the record before
        // the correction message is reported.
        Show(_editor, *it);
        Q_EMIT Stored(binding.Field);
        if (result->MessageType != mtNone)
            Report(result->MessageType, result->Message);
        return true;
    }
    // A refusal makes this editor the failed one, replacing any earlier failed editor.
    m_FailedEditor = _editor;
    SetEditMark(_editor, emRefused, true);
    // A line edit keeps the refused text for correction; a combo or check box returns to the
    // stored value.
    if (!qobject_cast<QLineEdit*>(_editor))
        Show(_editor, *it);
    Report(result->MessageType == mtNone ? mtError : result->MessageType,
        NamedMessage(binding.Field, result->Message));
    // The entry stays where it was made, to be corrected.
    QPointer<QWidget> editor(_editor);
    // The focus is set on the next event-loop turn, after the focus change that ended the edit;
    // the QPointer covers an editor deleted meanwhile.
    QTimer::singleShot(0, this, [editor] {
        if (editor && editor->isVisible() && editor->isEnabled())
            editor->setFocus(Qt::OtherFocusReason);
    });
    return false;
}

void TFieldBinder::Revert(QWidget* _editor)
{
    auto it = m_Bindings.find(_editor);
    if (it == m_Bindings.end())
        return;
    if (m_FailedEditor == _editor)
        m_FailedEditor = nullptr;
    SetEditMark(_editor, emRefused, false);
    Show(_editor, *it);
}

bool TFieldBinder::CommitFocused()
{
    // A refused entry is tried again first: it may have been corrected meanwhile.
    if (QWidget* failed = m_FailedEditor.data())
        Commit(failed);
    QWidget* focused = QApplication::focusWidget();
    // The failed editor is skipped here because it was already tried above.
    if (focused && focused != m_FailedEditor && m_Bindings.contains(focused))
        Commit(focused);
    return !HasValidationError();
}

bool TFieldBinder::CommitAll()
{
    // The first refusal stops the loop; the key list is copied because stores may change
    // m_Bindings.
    if (QWidget* failed = m_FailedEditor.data(); failed && !Commit(failed))
        return false;
    const QList<QWidget*> editors = m_Bindings.keys();
    for (QWidget* editor : editors)
        if (IsPending(editor) && !Commit(editor))
            return false;
    return !HasValidationError();
}

void TFieldBinder::Report(TMessageType _type, const QString& _text)
{
    // With no handler set, or an empty text, the message is dropped.
    if (m_ShowMessage && !_text.isEmpty())
        m_ShowMessage(_type, _text);
}

bool TFieldBinder::eventFilter(QObject* _watched, QEvent* _event)
{
    if (_event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(_event);
        auto* editor = qobject_cast<QWidget*>(_watched);
        // Escape is consumed only when there is something to throw away, which keeps it from going
        // further (for example, to a dialog that closes on Escape).
        if (key->key() == Qt::Key_Escape && editor && m_Bindings.contains(editor)
            && (IsPending(editor) || m_FailedEditor == editor)) {
            Revert(editor);
            return true;
        }
    }
    return QObject::eventFilter(_watched, _event);
}
