#include "transports/usb/hidcontrolfactory.h"

#include "transports/usb/hidapicontrol.h"
#include "transports/usb/hidsocketcontrol.h"

#include <QtGlobal>

std::unique_ptr<THIDControl> MakeHIDControl()
{
    // Test hook: a module simulated behind a local socket stands in for the
    // USB device, so USB mode can be driven end to end without hardware.
    const QString socket = qEnvironmentVariable("VERIDAN_USB_DEVICE_SOCKET");
    if (!socket.isEmpty())
        return std::make_unique<THIDSocketControl>(socket);
    return std::make_unique<THIDApiControl>();
}
