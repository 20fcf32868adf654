#pragma once

#include "core/connectionmode.h"

#include <QString>

// Rows asked for in one page read: small links and slow relays get small pages.
int PageSizeOf(TConnectionMode _mode, const QString& _table);

// Lines of the module's debug log asked for in one page.
int DebugLogPageSize(TConnectionMode _mode);
