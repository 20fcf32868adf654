/*
 * Creates the properties record's fields from the declarations and gives a new record its
 * defaults. Every integer, string and boolean field is emptied first, then the catalogue's
 * defaults are written step by step. A write failure is logged and the remaining fields are still
 * processed.
 */
#include "model/properties/propertyfields.h"

#include "common/memtable.h"
#include "core/logger.h"
#include "model/properties/propertycatalogue.h"

namespace {

void Assign(TMemTable& _table, int _field, const QVariant& _value)
{
    if (!_table.WriteField(_field, _value))
        Log(ltError, QStringLiteral("InitModuleProperties (dmMain)"), _table.LastError());
}

} // namespace

void CreatePropertyFields(TMemTable& _table, bool _comparisonBase)
{
    for (const TPropertyDeclaration& declaration : PropertyDeclarations()) {
        // A comparison base skips the fields declared NotCompared, which are the user-code
        // displays.
        if (_comparisonBase && !declaration.Compared)
            continue;
        // The tag starts at the declared mark, 0 or 1, so no field begins locked.
        if (TMemField* field = _table.AddField(declaration.Key, declaration.Type, declaration.Width))
            field->SetTag(declaration.Mark);
        else
            Log(ltError, QStringLiteral("CreatePropertyFields (dmMain)"), _table.LastError());
    }
}

void ApplyPropertyDefaults(TMemTable& _table)
{
    for (int index = 0; index < _table.FieldCount(); ++index) {
        switch (_table.Field(index)->DataType()) {
        case ftInteger:
            Assign(_table, index, 0);
            break;
        case ftString:
            Assign(_table, index, QString());
            break;
        case ftBoolean:
            Assign(_table, index, false);
            break;
        // Float fields fall through here and keep whatever they already hold.
        default:
            break;
        }
    }
    for (const auto& [key, value] : PropertyDefaults()) {
        const int index = _table.FieldIndex(key);
        // Keys the table lacks, such as the user-code displays in a comparison base, are skipped.
        if (index >= 0)
            Assign(_table, index, value);
    }
}
