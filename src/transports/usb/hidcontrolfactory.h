#pragma once

#include "transports/usb/hidcontrol.h"

#include <memory>

// The control USB mode uses: the system's HID devices through hidapi.
std::unique_ptr<THIDControl> MakeHIDControl();
