#pragma once

#include "core/connector.h"
#include "core/packetrecognizer.h"
#include "transports/usb/hidcontrol.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// The connector of USB mode: the module is a HID device exchanging 64-byte
// reports that carry 24-byte packets, each tagged with its channel.
//
// The connector's thread spends its time in the device read, bounded so that
// a stop or close is seen promptly even where the read cannot be woken. While
// no device is present it rests between scans, one a second at most, instead
// of spinning.
class THIDConnector : public TConnector
{
public:
    static constexpr int c_ReadBoundMs = 200;
    static constexpr int c_ScanIntervalMs = 1000;
    // The pause after a read error that does not mean the device went.
    static constexpr int c_ErrorPauseMs = 500;
    static constexpr const char* c_UdevRuleName = "70-veridan-remoter.rules";

    // Without a control the module is looked for among the system's HID devices.
    explicit THIDConnector(std::unique_ptr<THIDControl> _control = nullptr);
    ~THIDConnector() override;

    QString Name() const override { return QStringLiteral("USB"); }
    TConnectorKind Kind() const override { return ckUSB; }
    bool GetIsConnected() override { return m_IsConnected.load(); }
    // A device lost while connected, reported once.
    bool GetConnectionFailed() override { return m_DeviceLost.exchange(false); }
    bool LinkFailed() override { return m_DeviceLost.load(); }
    // Set while the device is present but this user may not open it.
    QString GetLinkError() override;
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    // One call's reports go out together: the packets of two writes never interleave.
    void Write(uint16_t _index, const QByteArray& _data) override;
    void DoBeforeDestroy() override;

    // The device in use (empty path while none is open).
    THIDDeviceInfo DeviceInfo();

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;
    int PassIntervalMs() const override;

private:
    using TClock = std::chrono::steady_clock;

    void OpenDevice();
    void CloseDevice();
    void SendReport(const THIDBuffer& _report);
    void HandleReport(const THIDBuffer& _report);
    bool KeepReading() const;

    std::unique_ptr<THIDControl> m_HIDControl;
    std::atomic<bool> m_InOpening { false };
    std::atomic<bool> m_IsConnected { false };
    std::atomic<bool> m_DeviceLost { false };
    std::atomic<bool> m_Stopping { false };

    // Taken in this order. The write lock is held through one whole Write and
    // guards the write side and the sequence counter; the device lock guards
    // opening, closing and the read.
    std::mutex m_WriteLock;
    std::mutex m_DeviceLock;
    uint8_t m_WriteCounter = 1;
    THIDDeviceInfo m_HIDdeviceInfo;

    std::atomic<TClock::rep> m_NextScanTime { 0 };
    std::atomic<TClock::rep> m_PauseUntil { 0 };
    std::mutex m_ErrorLock;
    QString m_LinkError;

    // Only the connector's thread feeds and resets it; an open elsewhere asks
    // for the reset through m_FreshLink.
    TPacketRecognizer m_Recognizer;
    std::atomic<bool> m_FreshLink { false };
};
