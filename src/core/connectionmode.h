/*
 * Enumerations of the transport a connection uses and of the progress dialog's modes, with
 * explicit uint8_t values.
 */
#pragma once

#include <cstdint>

enum TConnectionMode : uint8_t {
    cmNone = 0,
    cmUSB = 1,
    cmQOR = 2,
    cmOrbiton = 3,
    cmMarvikApi = 4,
    cmUDP = 5
};

// Progress dialog modes.
enum TTransferMode : uint8_t {
    tmNone = 0,
    tmRead = 1,
    tmWrite = 2,
    tmExport = 3,
    tmImport = 4,
    tmConnecting = 5,
    tmDisconnecting = 6,
    tmReset = 7,
    tmDelete = 8,
    tmInitialize1 = 9,
    tmInitialize2 = 10
};
