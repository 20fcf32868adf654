#pragma once

// What the simulated central server can be told to do wrong.
struct TCentralServerFaults
{
    bool Refuse = false; // refuse the tool's authentication
    bool Block = false; // refuse it with the block mark
    bool ModuleOffline = false; // the module never answers
    bool NoAcknowledgement = false; // test reports go unanswered
    bool SplitRecords = false; // each record goes out in pieces, each written on its own
    int DropEveryNth = 0; // drop every Nth record sent to the tool (0: none)
    int LoseLastRecordOfNth = 0; // the Nth long message to the tool loses its last record (0: none)
};
