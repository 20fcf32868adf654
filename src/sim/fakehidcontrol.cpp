/*
 * Puts the tool's HID control interface over an in-process bus of fake devices. Scans list the
 * present devices by vendor and product id. Opening keeps a shared pointer to the device together
 * with its plug generation, and reads and writes pass that generation, so a handle opened before
 * an unplug stops working after a replug. Each object's mutex guards only its own fields, and
 * device calls are made after the control's lock is released.
 */
#include "sim/fakehidcontrol.h"

void TFakeHIDBus::Add(std::shared_ptr<TFakeHIDDevice> _device)
{
    std::lock_guard lock(m_Lock);
    m_Devices.append(std::move(_device));
}

QList<std::shared_ptr<TFakeHIDDevice>> TFakeHIDBus::Devices() const
{
    std::lock_guard lock(m_Lock);
    // This returns a copy, so callers iterate without holding the bus lock while device calls take
    // their own locks.
    return m_Devices;
}

int TFakeHIDBus::ScanCount() const
{
    std::lock_guard lock(m_Lock);
    return m_ScanCount;
}

void TFakeHIDBus::CountScan()
{
    std::lock_guard lock(m_Lock);
    ++m_ScanCount;
}

TFakeHIDControl::TFakeHIDControl(std::shared_ptr<TFakeHIDBus> _bus)
    : m_Bus(std::move(_bus))
{ }

void TFakeHIDControl::ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID)
{
    // Every scan is counted, even when it finds nothing. A vendor and product id of 0 and 0 lists
    // every present device.
    _DeviceList.clear();
    m_Bus->CountScan();
    for (const auto& device : m_Bus->Devices()) {
        const THIDDeviceInfo info = device->Info();
        if (device->Present() && ((info.VID == _VID && info.PID == _PID) || (_VID == 0 && _PID == 0)))
            _DeviceList.append(info);
    }
}

THIDOpenResult TFakeHIDControl::OpendHID(const THIDDeviceInfo& _HIDDeviceInfo)
{
    // The previous device is closed first, so a failed open leaves nothing open.
    CloseHID();
    for (const auto& device : m_Bus->Devices()) {
        if (device->Info().SymLink != _HIDDeviceInfo.SymLink || !device->Present())
            continue;
        if (device->Faults().PermissionDenied)
            return hoPermissionDenied;
        std::lock_guard lock(m_Lock);
        m_Device = device;
        // The generation is captured at open, so an unplug and replug leaves this handle pointing
        // at a session that no longer exists.
        m_Generation = device->Generation();
        return hoOpened;
    }
    return hoFailed;
}

void TFakeHIDControl::CloseHID()
{
    std::lock_guard lock(m_Lock);
    m_Device.reset();
}

bool TFakeHIDControl::IsOpened() const
{
    std::lock_guard lock(m_Lock);
    return m_Device != nullptr;
}

THIDReadResult TFakeHIDControl::ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs)
{
    std::shared_ptr<TFakeHIDDevice> device;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_Lock);
        // The device is copied out under the lock and the blocking read runs without it, so
        // CancelRead and CloseHID can proceed from another thread while the read waits.
        device = m_Device;
        generation = m_Generation;
    }
    if (!device) {
        _ErrorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    return device->ToolRead(generation, _Buffer, _ErrorCode, _timeoutMs);
}

bool TFakeHIDControl::WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode)
{
    std::shared_ptr<TFakeHIDDevice> device;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_Lock);
        device = m_Device;
        generation = m_Generation;
    }
    const bool written = device && device->ToolWrite(generation, _Buffer);
    // No open device and a device that rejects the write, for example one unplugged or from an
    // older generation, both report not-connected.
    _ErrorCode = written ? c_HIDErrorNone : c_HIDErrorDeviceNotConnected;
    return written;
}

void TFakeHIDControl::CancelRead()
{
    std::shared_ptr<TFakeHIDDevice> device;
    {
        std::lock_guard lock(m_Lock);
        device = m_Device;
    }
    if (device)
        device->CancelRead();
}
