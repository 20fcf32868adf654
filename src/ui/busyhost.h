#pragma once

#include "ui/formmode.h"

class QWidget;

// What the dialogs ask of the window they are shown over: the main window switches its
// busy-sensitive actions off while a progress or modal dialog is up and takes them back afterwards.
class TBusyHost
{
public:
    virtual ~TBusyHost() = default;

    virtual QWidget* HostWidget() = 0;

    virtual void SwitchOffBusySensitiveActions() = 0;
    virtual void SwitchOnBusySensitiveActions() = 0;

    // Marks the window busy (true) or lets it work again; re-enabling waits until the
    // busy-sensitive actions are switched on again.
    virtual bool WindowDisabled() const = 0;
    virtual void SetWindowDisabled(bool _disabled) = 0;

    virtual TFormMode FormMode() const = 0;
    virtual void SetFormMode(TFormMode _mode) = 0;

    virtual bool HasModalWindow() const = 0;
    virtual void SetHasModalWindow(bool _value) = 0;
};
