#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// The module presents itself as this HID device.
constexpr uint16_t c_ModuleVendorId = 0x04D8;
constexpr uint16_t c_ModuleProductId = 0x0054;

// Read errors as the connector judges them. The codes are the ones the
// module's first tool logged, so that logs of both read alike.
constexpr int32_t c_HIDErrorNone = 0;
constexpr int32_t c_HIDErrorDeviceNotConnected = 1167;
constexpr int32_t c_HIDErrorGeneral = 31;

// One present HID device with the wanted identity.
struct THIDDeviceInfo
{
    QString SymLink;
    uint16_t BufferSize = 11;
    // Devices are scanned, never held open, so there is no handle to keep.
    uint16_t VID = 0;
    uint16_t PID = 0;
    uint16_t VersionNumber = 0;
    QString ManufacturerString;
    QString ProductString;
    QString SerialNumberString;
};

using THIDDeviceList = QList<THIDDeviceInfo>;

// The 64 payload bytes of one report; report number 0 goes in front on the wire.
using THIDBuffer = std::array<uint8_t, 64>;

enum THIDReadResult : uint8_t {
    hrReport, // _Buffer holds a report
    hrTimeout, // nothing within the bound, or the read was cancelled
    hrError, // _ErrorCode says why
};

enum THIDOpenResult : uint8_t {
    hoOpened,
    hoFailed,
    // The device is there but this user may not open it (no udev rule).
    hoPermissionDenied,
};
