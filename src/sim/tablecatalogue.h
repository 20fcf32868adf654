#pragma once

#include "sim/moduletable.h"

#include <QList>

// The module's tables, empty, with their columns in the order a page read
// returns them, the column that identifies a row and the capacity.
QList<TModuleTable> ModuleTableCatalogue();
// The tables a factory reset empties.
QStringList ConfigurationTableNames();
