#pragma once

#include "transports/usb/hiddeviceinfo.h"

// Finds the module among the present HID devices and exchanges single
// reports with it. One control serves one open device; reads come from one
// thread while writes may come from others (the connector serializes them).
class THIDControl
{
public:
    virtual ~THIDControl() = default;

    // Empties _DeviceList, then adds every present device with the identity
    // (every device when both are 0), in the order the system lists them.
    virtual void ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID) = 0;
    virtual THIDOpenResult OpendHID(const THIDDeviceInfo& _HIDDeviceInfo) = 0;
    virtual void CloseHID() = 0;
    virtual bool IsOpened() const = 0;
    // Waits at most _timeoutMs for one input report. CancelRead ends the wait
    // early where the device can be woken; elsewhere the bound is the limit.
    virtual THIDReadResult ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs) = 0;
    virtual bool WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode) = 0;
    virtual void CancelRead() { }
};
