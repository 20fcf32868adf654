#pragma once

class TConnectionManager;
class TdmMain;

// What the offline configurator built, for the caller's report.
struct TOfflineConfiguration
{
    int Shemas = 0;
    int Inputs = 0;
    int InEvents = 0;
    int TamEvents = 0;
    int ServiceEvents = 0;
};

// Builds, without a module, the configuration a new communicator starts from, replacing whatever the
// tool held: the module is taken for a "Veridan" of the program's major version, standard edition,
// modem variant; the properties get their defaults, the schemas the built-in ones (DEFAULT, EMPTY,
// 1A1B, 2A2B), the inputs the module's own six, and the input, tamper and service events their
// default alarm and recovery events, each with its transmission through DEFAULT. The tables' rows
// are new, so a later write sends them all.
//
// The window asks the user first (ReConfigureQuestion); this only builds. _connectionManager (may be
// null) learns the module type too, as it would from a connected module.
TOfflineConfiguration RunOfflineConfigurator(TdmMain& _main, TConnectionManager* _connectionManager);
