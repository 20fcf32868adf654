#pragma once

#include "core/connectionmode.h"

#include <memory>

class TConnector;

// What the workers need to know of the connection: the current transport, the
// mode and whether a disconnect is under way. The connection manager provides
// it; tests provide their own.
class TConnectionContext
{
public:
    virtual ~TConnectionContext() = default;
    virtual std::shared_ptr<TConnector> CurrentConnector() const = 0;
    virtual TConnectionMode ConnectionMode() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsDisconnecting() const = 0;
};
