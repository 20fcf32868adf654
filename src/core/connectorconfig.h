#pragma once

#include "core/connectionmode.h"

#include <QString>

#include <cstdint>

// Connection parameters handed to a transport's Open; each transport reads
// the fields it needs.
struct TConnectorConfig
{
    // The transport these parameters are for; the connection manager switches
    // to it before opening.
    TConnectionMode Mode = cmNone;
    QString ServerAddress;
    uint32_t ServerPort = 0;
    uint32_t OwnIdentifier = 0;
    uint32_t ModuleIdentifier = 0;
    QString PartnerIdentifier;
    QString GroupIdentifier;
    QString ModuleMacAddress;
    QString SimIdentifier;
    QString ModuleIpAddress;
    // Direct IP only: the module's port (6789 unless the installer says otherwise).
    uint16_t ModulePort = 6789;
};
