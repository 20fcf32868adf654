#pragma once

#include "model/tables/tablevaluecheck.h"

#include <QStringList>

// Rules the event and operation columns meet before a value is sent to the module.
namespace EventColumnRules {

// The value is one of _allowed (exactly).
TColumnRule OneOf(const QStringList& _allowed);
// A whole number from _min to _max.
TColumnRule Range(int _min, int _max);
// A name the user typed: none of the characters the command syntax uses.
TColumnRule Name();

} // namespace EventColumnRules
