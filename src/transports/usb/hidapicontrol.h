#pragma once

#include "transports/usb/hidcontrol.h"

struct hid_device_;

// The control on hidapi's hidraw back end. The device is opened twice, once
// for reading and once for writing, so that the reader's and the writers'
// calls never share hidapi's per-device state.
class THIDApiControl : public THIDControl
{
public:
    THIDApiControl();
    ~THIDApiControl() override;

    void ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID) override;
    THIDOpenResult OpendHID(const THIDDeviceInfo& _HIDDeviceInfo) override;
    void CloseHID() override;
    bool IsOpened() const override { return m_IsOpened; }
    THIDReadResult ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs) override;
    bool WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode) override;

private:
    bool m_IsOpened = false;
    hid_device_* m_ReadHandle = nullptr;
    hid_device_* m_WriteHandle = nullptr;
};
