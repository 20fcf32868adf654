/*
 * Plays the module's end of the USB link in-process. Tool reports are split back into packet bytes
 * and recognised per channel, and each line up to "\r\n" goes to the module. The reply is repacked
 * into packets with a running sequence number and queued as reports for ToolRead, which waits on a
 * condition variable. All state sits under one mutex; the generation counter, bumped on each
 * re-plug, invalidates handles opened earlier. Test-set faults can add decoy reports, corrupt a
 * reply, interleave information packets or suppress answers.
 */
#include "sim/fakehiddevice.h"

#include "transports/usb/hidreport.h"

#include <chrono>

TFakeHIDDevice::TFakeHIDDevice(std::shared_ptr<TSimulatedModule> _module, const QString& _path)
    : m_Module(std::move(_module))
    , m_Path(_path)
{ }

THIDDeviceInfo TFakeHIDDevice::Info() const
{
    THIDDeviceInfo info;
    info.SymLink = m_Path;
    // These fields are fixed; only the path varies, and it serves as both the symlink and the
    // serial number.
    info.BufferSize = 65;
    info.VID = c_ModuleVendorId;
    info.PID = c_ModuleProductId;
    info.VersionNumber = 0x0100;
    info.ManufacturerString = QStringLiteral("Fake");
    info.ProductString = QStringLiteral("Fake module");
    info.SerialNumberString = m_Path;
    return info;
}

bool TFakeHIDDevice::Present() const
{
    std::lock_guard lock(m_Lock);
    return m_Present;
}

uint64_t TFakeHIDDevice::Generation() const
{
    std::lock_guard lock(m_Lock);
    return m_Generation;
}

bool TFakeHIDDevice::ToolWrite(uint64_t _generation, const THIDBuffer& _report)
{
    std::lock_guard lock(m_Lock);
    if (!m_Present || _generation != m_Generation)
        return false;
    // Every accepted report is recorded for tests, even one whose packet bytes cannot be
    // extracted.
    m_Received.append(_report);
    const std::optional<QByteArray> bytes = HIDReport::PacketBytes(_report);
    if (!bytes)
        return true;
    for (const char byte : *bytes) {
        uint16_t index = 0;
        QByteArray payload;
        if (!m_Recognizer.CheckIncomingData(uint8_t(byte), index, payload))
            continue;
        // Each channel keeps its own partial line, so requests arriving on different channels
        // never mix.
        QByteArray& line = m_Lines[index];
        line += payload;
        const qsizetype end = line.indexOf("\r\n");
        if (end >= 0) {
            const QByteArray request = line.left(end + 2);
            line.remove(0, end + 2);
            HandleLineLocked(index, request);
        }
    }
    return true;
}

void TFakeHIDDevice::HandleLineLocked(uint16_t _index, const QByteArray& _line)
{
    // Requests are counted before the Silent fault is checked, so a silent device still shows how
    // many lines it took.
    ++m_RequestCount;
    if (m_Faults.Silent)
        return;
    // The module's lock is taken inside the device's: nothing takes them the other way round.
    const QByteArray reply = m_Module->Handle(QString::fromUtf8(_line));
    if (m_Faults.BadMarkerBeforeReply || m_Faults.OversizedBeforeReply) {
        THIDBuffer decoy
            = HIDReport::Pack(PacketsLocked(_index, QByteArrayLiteral("DECOY\r\nOK\r\n"))).first();
        if (m_Faults.BadMarkerBeforeReply)
            decoy[0] = 0x02;
        else
            decoy[1] = 61;
        m_ToTool.push_back(decoy);
    }
    QByteArray stream = PacketsLocked(_index, reply);
    if (m_Faults.CorruptNextReply && !stream.isEmpty()) {
        // This flips bits in the reply stream's first packet, which is built just before it, so
        // its check no longer matches, and the fault then clears itself.
        stream[22] = char(stream[22] ^ 0x5A);
        m_Faults.CorruptNextReply = false;
    }
    if (!m_InformationWithReply.isEmpty()) {
        // One packet of each in turn, both channels in the same reports.
        const QByteArray information = PacketsLocked(c_InformationChannel, m_InformationWithReply);
        m_InformationWithReply.clear();
        QByteArray mixed;
        const int size = TPacketRecognizer::c_PacketSize;
        for (qsizetype at = 0; at < std::max(stream.size(), information.size()); at += size)
            mixed += stream.mid(at, size) + information.mid(at, size);
        stream = mixed;
    }
    QueueLocked(stream);
}

QByteArray TFakeHIDDevice::PacketsLocked(uint16_t _index, const QByteArray& _data)
{
    QByteArray stream;
    for (qsizetype at = 0; at < _data.size(); at += TPacketRecognizer::c_MaxPayload) {
        stream += TPacketRecognizer::BuildPacket(
            m_Sequence, _index, _data.mid(at, TPacketRecognizer::c_MaxPayload));
        // Every packet takes the next sequence number, so replies and information frames share one
        // numbering. Empty data yields no packet.
        m_Sequence = HIDReport::NextSequence(m_Sequence);
    }
    return stream;
}

void TFakeHIDDevice::QueueLocked(const QByteArray& _packetBytes)
{
    for (const THIDBuffer& report : HIDReport::Pack(_packetBytes, m_Faults.BytesPerReport))
        m_ToTool.push_back(report);
    // Readers are woken only after all the reports of this stream are queued.
    m_Arrived.notify_all();
}

THIDReadResult TFakeHIDDevice::ToolRead(
    uint64_t _generation, THIDBuffer& _report, int32_t& _errorCode, int _timeoutMs)
{
    std::unique_lock lock(m_Lock);
    _errorCode = c_HIDErrorNone;
    const auto gone = [&] { return !m_Present || _generation != m_Generation; };
    m_Arrived.wait_for(lock, std::chrono::milliseconds(_timeoutMs),
        [&] { return gone() || !m_ToTool.empty() || m_CancelPending; });
    if (gone()) {
        _errorCode = c_HIDErrorDeviceNotConnected;
        return hrError;
    }
    if (m_ToTool.empty()) {
        // A pending cancel is cleared only when the read comes back empty. If a report was
        // waiting, the cancel stays set for the next read.
        m_CancelPending = false;
        return hrTimeout;
    }
    _report = m_ToTool.front();
    m_ToTool.pop_front();
    return hrReport;
}

void TFakeHIDDevice::CancelRead()
{
    {
        std::lock_guard lock(m_Lock);
        m_CancelPending = true;
    }
    m_Arrived.notify_all();
}

void TFakeHIDDevice::Unplug()
{
    {
        std::lock_guard lock(m_Lock);
        m_Present = false;
        // Reports still queued are dropped, so nothing from the old session reaches a later one.
        m_ToTool.clear();
    }
    m_Arrived.notify_all();
}

void TFakeHIDDevice::Plug()
{
    {
        std::lock_guard lock(m_Lock);
        if (m_Present)
            return;
        m_Present = true;
        // Raising the generation makes every earlier handle fail. The recognizer and line buffers
        // restart so that half-received packets are not carried over.
        ++m_Generation;
        m_Lines.clear();
        m_Recognizer = TPacketRecognizer();
    }
    // A module plugged in again has restarted its side of the session.
    m_Module->EndSession();
}

void TFakeHIDDevice::SetFaults(const TFakeHIDFaults& _faults)
{
    std::lock_guard lock(m_Lock);
    m_Faults = _faults;
}

TFakeHIDFaults TFakeHIDDevice::Faults() const
{
    std::lock_guard lock(m_Lock);
    return m_Faults;
}

void TFakeHIDDevice::SendInformation(const QByteArray& _frame, bool _withNextReply)
{
    std::lock_guard lock(m_Lock);
    // Frames held for the next reply accumulate until a request is answered.
    if (_withNextReply)
        m_InformationWithReply += _frame;
    else
        QueueLocked(PacketsLocked(c_InformationChannel, _frame));
}

QList<THIDBuffer> TFakeHIDDevice::ReceivedReports() const
{
    std::lock_guard lock(m_Lock);
    return m_Received;
}

int TFakeHIDDevice::RequestCount() const
{
    std::lock_guard lock(m_Lock);
    return m_RequestCount;
}

int TFakeHIDDevice::PendingReports() const
{
    std::lock_guard lock(m_Lock);
    return int(m_ToTool.size());
}
