#pragma once

class TConfigurationTables;

// What switching the expansion board on or off changed in the tables.
struct TExpansionBoardChange
{
    int InputsAdded = 0;
    int EventsAdded = 0;
    int EventsRemoved = 0;
};

// The tables follow the expansion board (SEI:CFG.EN). On: the input table is completed to 30 inputs
// and the input and tamper events get the default alarm and recovery events of the board's inputs
// (7 to 30), each with its transmission, wherever no live event holds that (input, event type) pair
// yet: switching on, off and on again leaves one event per pair. Off: the live input and tamper
// events of those inputs are deleted with their operations, so the next write removes them from the
// module; the input rows stay (the module keeps its input configuration).
//
// Nothing happens on an empty input table when switching on: there is no configuration to extend
// until one was read or built. The properties' change handler calls it, for the window and the
// command-line tool alike, only while no read or write runs.
TExpansionBoardChange ApplyExpansionBoard(TConfigurationTables& _tables, bool _enabled);
