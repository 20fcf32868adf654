#pragma once

#include "core/connectionmode.h"

#include <QString>

#include <functional>
#include <memory>

class TConnector;

// Makes the transport of a connection mode; none for cmNone and for a mode
// whose transport this build does not have. Tests hand the connection manager
// their own factory.
using TConnectorFactory = std::function<std::shared_ptr<TConnector>(TConnectionMode _mode)>;

std::shared_ptr<TConnector> CreateConnectorOfMode(TConnectionMode _mode);
// True when this build has the mode's transport; the others are shown but
// cannot be chosen.
bool ConnectionModeAvailable(TConnectionMode _mode);

// "cmUDP", ... as the log names the modes.
QString ConnectionModeName(TConnectionMode _mode);
// The mode's localized display name ("UDP", "Felhő", ...).
QString ConnectionModeDisplayName(TConnectionMode _mode);
