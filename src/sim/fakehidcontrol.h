#pragma once

#include "sim/fakehiddevice.h"
#include "transports/usb/hidcontrol.h"

#include <QList>

#include <memory>
#include <mutex>

// The devices a test has plugged in, in the order the system would list them.
class TFakeHIDBus
{
public:
    void Add(std::shared_ptr<TFakeHIDDevice> _device);
    QList<std::shared_ptr<TFakeHIDDevice>> Devices() const;
    int ScanCount() const;
    void CountScan();

private:
    mutable std::mutex m_Lock;
    QList<std::shared_ptr<TFakeHIDDevice>> m_Devices;
    int m_ScanCount = 0;
};

// The tool's side of the fake devices: what THIDApiControl is to the system's.
class TFakeHIDControl : public THIDControl
{
public:
    explicit TFakeHIDControl(std::shared_ptr<TFakeHIDBus> _bus);

    void ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID) override;
    THIDOpenResult OpendHID(const THIDDeviceInfo& _HIDDeviceInfo) override;
    void CloseHID() override;
    bool IsOpened() const override;
    THIDReadResult ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs) override;
    bool WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode) override;
    void CancelRead() override;

private:
    const std::shared_ptr<TFakeHIDBus> m_Bus;
    mutable std::mutex m_Lock; // the open device, which CancelRead reaches from any thread
    std::shared_ptr<TFakeHIDDevice> m_Device;
    uint64_t m_Generation = 0;
};
