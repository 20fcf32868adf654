#pragma once

#include "transports/usb/hidcontrol.h"

#include <QString>

#include <atomic>

// A stand-in for the system's HID devices when the test hook names a local
// socket (VERIDAN_USB_DEVICE_SOCKET): the module's side listens there (the
// simulator's --usb-socket) and both sides exchange the 64 payload bytes of
// each report as they are. The socket's existence is the device's presence;
// its closing is an unplug.
class THIDSocketControl : public THIDControl
{
public:
    explicit THIDSocketControl(const QString& _path);
    ~THIDSocketControl() override;

    void ScanForHIDdevices(THIDDeviceList& _DeviceList, uint16_t _VID, uint16_t _PID) override;
    THIDOpenResult OpendHID(const THIDDeviceInfo& _HIDDeviceInfo) override;
    void CloseHID() override;
    bool IsOpened() const override { return m_Socket >= 0; }
    THIDReadResult ReadHID(THIDBuffer& _Buffer, int32_t& _ErrorCode, int _timeoutMs) override;
    bool WriteHID(const THIDBuffer& _Buffer, int32_t& _ErrorCode) override;
    // Wakes a blocked read through the wake-up descriptor it polls beside the socket.
    void CancelRead() override;

private:
    const QString m_Path;
    int m_Socket = -1;
    int m_Wake = -1;
};
