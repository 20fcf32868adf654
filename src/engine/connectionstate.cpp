/*
 * Holds the table of allowed state changes listed with TConnectionState, and the log names of the
 * states. ConnectionTransitionAllowed is true only for a pair the table lists: csFinalized allows
 * nothing, and a value outside the enum falls through to false, just as ConnectionStateName falls
 * back to csUnknown.
 */
#include "engine/connectionstate.h"

// No state may change to itself: no case lists its own state.
bool ConnectionTransitionAllowed(TConnectionState _from, TConnectionState _to)
{
    switch (_from) {
    case csDisconnected:
        return _to == csConnecting || _to == csFinalized;
    case csConnecting:
        return _to == csIdentifying || _to == csDisconnecting || _to == csDisconnected;
    case csIdentifying:
        return _to == csConnected || _to == csDisconnecting || _to == csReconnecting;
    case csConnected:
        return _to == csReconnecting || _to == csDisconnecting;
    case csReconnecting:
        return _to == csIdentifying || _to == csDisconnecting;
    case csDisconnecting:
        return _to == csDisconnected;
    case csFinalized:
        break;
    }
    return false;
}

QString ConnectionStateName(TConnectionState _state)
{
    switch (_state) {
    case csDisconnected:
        return QStringLiteral("csDisconnected");
    case csConnecting:
        return QStringLiteral("csConnecting");
    case csIdentifying:
        return QStringLiteral("csIdentifying");
    case csConnected:
        return QStringLiteral("csConnected");
    case csReconnecting:
        return QStringLiteral("csReconnecting");
    case csDisconnecting:
        return QStringLiteral("csDisconnecting");
    case csFinalized:
        return QStringLiteral("csFinalized");
    }
    return QStringLiteral("csUnknown");
}
