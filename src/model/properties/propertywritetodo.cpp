/*
 * Builds the lines of a property write from the fields of the properties record that carry the
 * module mark. Without an import, each such field is compared with the comparison base and an
 * equal value is skipped. Every remaining value is checked, and the first refusal empties the
 * result. An edited value is held to its editor's full rule, including the life-signal bounds,
 * which depend on other fields of the same record.
 */
#include "model/properties/propertywritetodo.h"

#include "common/memtable.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"

std::optional<QString> CheckRecordValue(
    const TMemTable& _properties, const QString& _key, const QString& _value)
{
    if (auto refused = CheckPropertyValue(_key, _value))
        return refused;
    const int receiver = ReceiverOfKey(_key);
    // Only a receiver's LFQ key gets the extra bound. ReceiverOfKey returning 0 means the key
    // belongs to no receiver, and an empty LFQ is left unset.
    if (receiver == 0 || _key != ReceiverKey(receiver, QStringLiteral("LFQ")) || _value.isEmpty())
        return std::nullopt;
    // The period is only edited, and so only bounded, while the life signal is on.
    if (_properties.FieldValue(ReceiverKey(receiver, QStringLiteral("FORCE"))).toInt() != 1)
        return std::nullopt;
    // The bounds follow the protocol that the same receiver's PROTO field holds in this record.
    return CheckLifeSignValue(_key, _value.toInt(),
        _properties.FieldValue(ReceiverKey(receiver, QStringLiteral("PROTO"))).toString());
}

std::optional<QString> CheckValueToWrite(
    const TMemTable& _properties, const QString& _key, const QString& _value, bool _edited)
{
    return _edited ? CheckRecordValue(_properties, _key, _value) : CheckValueShape(_key, _value);
}

TWriteTodo BuildWriteTodo(const TMemTable& _properties, const TMemTable& _mirror, bool _import,
    const QSet<QString>& _editedSinceImport)
{
    TWriteTodo todo;
    QStringList lines;
    for (int index = 0; index < _properties.FieldCount(); ++index) {
        const TMemField* field = _properties.Field(index);
        if (field->Tag() != c_MarkModule)
            continue;
        const QString& key = field->FieldName();
        const QVariant value = field->Value();
        if (!_import) {
            // A key that the comparison base has no field for (index below 0) is never skipped, so
            // its value is always written.
            const int base = _mirror.FieldIndex(key);
            if (base >= 0 && MemValueCompare(value, _mirror.ReadField(base)) == 0)
                continue;
        }
        // Without an import every written value counts as edited. After an import only the keys in
        // _editedSinceImport do, and the rest get just the shape check.
        const bool edited = !_import || _editedSinceImport.contains(key);
        const QString text = MemValueText(value);
        if (auto refused = CheckValueToWrite(_properties, key, text, edited)) {
            todo.Refusal = refused;
            todo.RefusedKey = key;
            todo.Keys.clear();
            return todo;
        }
        lines.append(key + u'=' + text);
        todo.Keys.append(key);
    }
    todo.Todo = lines.join(u'\r');
    todo.Lines = lines;
    return todo;
}
