#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The connection's life as the connection manager runs it. Every change goes
// through the manager's one transition function, which refuses a change the
// table below does not allow.
//
//   csDisconnected  -> csConnecting (Connect), csFinalized (thread end)
//   csConnecting    -> csIdentifying (link up), csDisconnecting (Disconnect,
//                      refused by a server), csDisconnected (no transport)
//   csIdentifying   -> csConnected (connect sequence done), csDisconnecting
//                      (Disconnect, module refused), csReconnecting (link lost)
//   csConnected     -> csReconnecting (link failure), csDisconnecting
//   csReconnecting  -> csIdentifying (link back), csDisconnecting
//   csDisconnecting -> csDisconnected (goodbye said, transport closed)
//   csFinalized     -> nothing
enum TConnectionState : uint8_t {
    csDisconnected,
    // The user wants a connection; the transport is opening.
    csConnecting,
    // The link is up; the connect sequence identifies the module.
    csIdentifying,
    csConnected,
    // The link failed while in use; the queued job pauses while the transport
    // opens again.
    csReconnecting,
    // The goodbye runs and the transport closes.
    csDisconnecting,
    // The manager's thread has ended.
    csFinalized
};
Q_DECLARE_METATYPE(TConnectionState)

bool ConnectionTransitionAllowed(TConnectionState _from, TConnectionState _to);
// "csConnecting", ... as the log names the states.
QString ConnectionStateName(TConnectionState _state);
