#pragma once

#include "core/packetrecognizer.h"
#include "sim/simulatedmodule.h"
#include "transports/usb/hiddeviceinfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// What the fake device does wrong, for tests.
struct TFakeHIDFaults
{
    // Packet bytes per report the device sends (1..60): fewer splits packets
    // across reports.
    int BytesPerReport = 60;
    // Each reply is preceded by a report with another first byte than 0x01,
    // carrying a well-formed packet that must not be taken.
    bool BadMarkerBeforeReply = false;
    // Each reply is preceded by a report announcing more packet bytes than fit.
    bool OversizedBeforeReply = false;
    // The next reply's first packet carries a wrong CRC (once).
    bool CorruptNextReply = false;
    // Requests are taken but never answered.
    bool Silent = false;
    // The device is listed but may not be opened.
    bool PermissionDenied = false;
};

// The module's side of the USB link in the same process: it takes the tool's
// reports, recognises the packets, hands every whole request line to the
// module and sends the reply back on the channel the request came on. An
// unplug ends every read and write of the handles opened before it; a
// re-plug starts a new session that needs a new open.
class TFakeHIDDevice
{
public:
    // The module's information frames come on this channel.
    static constexpr uint16_t c_InformationChannel = 10;

    TFakeHIDDevice(std::shared_ptr<TSimulatedModule> _module, const QString& _path);

    THIDDeviceInfo Info() const;
    bool Present() const;
    // Counts the plug-ins; a handle is good only for the one it was opened in.
    uint64_t Generation() const;

    // The tool's side, through TFakeHIDControl.
    bool ToolWrite(uint64_t _generation, const THIDBuffer& _report);
    THIDReadResult ToolRead(uint64_t _generation, THIDBuffer& _report, int32_t& _errorCode, int _timeoutMs);
    void CancelRead();

    // The test's side.
    void Unplug();
    void Plug();
    void SetFaults(const TFakeHIDFaults& _faults);
    TFakeHIDFaults Faults() const;
    // Sends an information frame on channel 10; with _withNextReply its
    // packets go out alternating with those of the next reply instead.
    void SendInformation(const QByteArray& _frame, bool _withNextReply = false);
    // Every report the tool has sent, in order.
    QList<THIDBuffer> ReceivedReports() const;
    int RequestCount() const;
    // Reports queued for the tool and not read yet.
    int PendingReports() const;

private:
    void HandleLineLocked(uint16_t _index, const QByteArray& _line);
    QByteArray PacketsLocked(uint16_t _index, const QByteArray& _data);
    void QueueLocked(const QByteArray& _packetBytes);

    const std::shared_ptr<TSimulatedModule> m_Module;
    const QString m_Path;

    mutable std::mutex m_Lock; // everything below
    std::condition_variable m_Arrived;
    bool m_Present = true;
    uint64_t m_Generation = 1;
    bool m_CancelPending = false;
    TFakeHIDFaults m_Faults;
    uint8_t m_Sequence = 1;
    TPacketRecognizer m_Recognizer;
    QMap<uint16_t, QByteArray> m_Lines;
    std::deque<THIDBuffer> m_ToTool;
    QList<THIDBuffer> m_Received;
    QByteArray m_InformationWithReply;
    int m_RequestCount = 0;
};
