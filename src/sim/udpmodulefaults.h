#pragma once

// Faults a simulated module can be told to show.
struct TUDPModuleFaults
{
    int DropEveryNth = 0; // drop every Nth received data datagram (0: none)
    int ReplyDelayMs = 0; // delay every reply
    int SilentForSeconds = 0; // after SetFaults, ignore everything for this long
};
