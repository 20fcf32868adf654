#include "transports/usb/hidcontrolfactory.h"

#include "transports/usb/hidapicontrol.h"

std::unique_ptr<THIDControl> MakeHIDControl()
{
    return std::make_unique<THIDApiControl>();
}
