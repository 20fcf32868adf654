#pragma once

#include <QString>

// Faults the simulated cloud service can be told to show.
struct TCloudServerFaults
{
    bool UnknownDevice = false; // the module's name is not known (SRSTATUS=4)
    bool RefuseLogin = false; // every challenge answer is refused (SRSTATUS=1)
    bool ModuleOffline = false; // opening the command stream fails (SROPENECHO=FAILED)
    bool ModuleBusy = false; // another tool holds the module (SRSTATUS=2)
    bool AlreadyConnected = false; // the module is already connected (SRSTATUS=3)
    bool SilentLogin = false; // the identification is never answered
    bool NoAcknowledgement = false; // requests are not acknowledged with CMOK
    bool SplitRecords = false; // every message leaves in pieces of a few bytes
    bool SilentPings = false; // pings are not answered
    int DropReplyNth = 0; // the Nth module reply is never sent (0: none)
    int CloseAfterReplies = 0; // the service drops the connection after N replies, once (0: never)
};

// The service's names of the faults, for --cloud-fault.
QString CloudServerFaultNames();
// Applies one "NAME" or "NAME=N"; false with a reason for an unknown or malformed one.
bool ApplyCloudServerFault(const QString& _fault, TCloudServerFaults& _faults, QString& _message);
