#pragma once

#include "transports/usb/hiddeviceinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The report layout both directions share: payload byte 0 is 0x01, byte 1
// the number n of packet bytes (0..60), bytes 2 and 3 zero, then the packet
// bytes. Packets are a byte stream across reports.
namespace HIDReport {

constexpr uint8_t c_Marker = 0x01;
constexpr int c_HeaderSize = 4;
constexpr int c_Capacity = 60;

// Packet sequence numbers run 1..254 and never take 0 or 255.
uint8_t NextSequence(uint8_t _sequence);

// The reports carrying _data on channel _index: cut into 16-byte packets
// numbered from _sequence on (advanced past the last one used), packed 60
// bytes to a report.
QList<THIDBuffer> Encode(uint16_t _index, const QByteArray& _data, uint8_t& _sequence);

// Packs an already built packet stream into reports of at most _perReport bytes.
QList<THIDBuffer> Pack(const QByteArray& _packetBytes, int _perReport = c_Capacity);

// The packet bytes a received report carries; nothing when the report is not
// one of the module's (_whyDropped then says why).
std::optional<QByteArray> PacketBytes(const THIDBuffer& _report, QString* _whyDropped = nullptr);

// The payload bytes in hexadecimal, each followed by a space, as the log shows them.
QString Hex(const THIDBuffer& _report, int _count);

} // namespace HIDReport
