#pragma once

class TMemTable;

// Adds the declared fields of the properties record, with their types, widths and marks (Tag), to
// a closed table. The comparison base has only the fields declared as compared.
void CreatePropertyFields(TMemTable& _table, bool _comparisonBase);

// Gives a new record its defaults: every integer field 0, every string field empty, every boolean
// field false, in field order; then the defaults of the catalogue in their order. Assignments run
// the change handlers, which the caller's flags may hold back.
void ApplyPropertyDefaults(TMemTable& _table);
