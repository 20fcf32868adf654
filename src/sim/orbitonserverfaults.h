#pragma once

#include <QString>

// What the simulated monitoring server can be told to do wrong, given to the
// simulator as a comma-separated list (--server-fault):
//   unauthorized          refuse every login
//   access-denied         refuse the module (block)
//   offline[=N]           the module is offline for the first N link requests (no N: always)
//   busy[=N]              the module is busy, likewise
//   already-connected[=N] another tool holds the module, likewise
//   no-login-answer       the login is never answered
//   no-ack                test reports and module data are not acknowledged
//   split-records         every packet to the tool goes out in two TCP pieces, apart in time
//   drop-record=N         every Nth packet of module data to the tool is lost
//   lose-last-record      the last packet of a reply longer than one packet is lost
//   link-lost-after=N     the module is lost after its Nth request (then reachable again)
struct TOrbitonServerFaults
{
    bool Unauthorized = false;
    bool AccessDenied = false;
    // Link requests answered with the refusal; -1: all of them.
    int OfflineLinks = 0;
    int BusyLinks = 0;
    int AlreadyConnectedLinks = 0;
    bool NoLoginAnswer = false;
    bool NoAcknowledgement = false;
    bool SplitRecords = false;
    int DropEveryNthRecord = 0;
    bool LoseLastRecord = false;
    int LinkLostAfterRequests = 0;
};

// False with the reason in _error when the list names an unknown fault or a bad count.
bool ParseOrbitonServerFaults(const QString& _list, TOrbitonServerFaults& _faults, QString& _error);
