#pragma once

#include "sim/moduletable.h"

// The configuration table as the module leaves the factory: one row per group
// of properties, each key part with its default value.
TModuleTable FactoryConfiguration();
// Properties that describe the hardware and survive a factory reset.
QStringList HardwareProperties();
