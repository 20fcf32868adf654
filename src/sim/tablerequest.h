#pragma once

#include "sim/moduletable.h"

#include <QString>

// A table command as the tool sends it:
//   table "::" filter "::" range "::" selection
//   table "::ADD::" column list
//   table "::RESET"
struct TTableRequest
{
    enum TKind : uint8_t { tkCount, tkRead, tkModify, tkDelete, tkAdd, tkReset };
    TKind Kind = tkRead;
    QString Table;
    TColumnValues Filter;
    TRowRange Range;
    // Columns of an ADD or a modify.
    TColumnValues Values;
};

// _line without its CR LF. False, with a reason, for anything malformed.
bool ParseTableRequest(const QString& _line, TTableRequest& _request, QString* _error = nullptr);
// "<column=value><column=value>..."; an empty text is an empty list.
bool ParseColumnValues(const QString& _text, TColumnValues& _values);
