/*
 * Turns channel data into the 64-byte reports the module exchanges, and reads them back. Encode
 * builds one packet per payload slice through TPacketRecognizer and numbers each from the caller's
 * running sequence. Pack then cuts the joined packet stream into reports, each with a header
 * holding the marker and a byte count. PacketBytes undoes one report's framing on receipt, and Hex
 * formats payload bytes for the log.
 */
#include "transports/usb/hidreport.h"

#include "core/packetrecognizer.h"

#include <algorithm>

namespace HIDReport {

uint8_t NextSequence(uint8_t _sequence)
{
    // 254 and anything above it wrap to 1, so 7 gives 8, 254 gives 1 and 255 gives 1; 0 also gives
    // 1.
    return _sequence >= 254 ? 1 : uint8_t(_sequence + 1);
}

QList<THIDBuffer> Pack(const QByteArray& _packetBytes, int _perReport)
{
    // 0 or less becomes 1 and anything above 60 becomes 60. For a 130-byte stream at 60 a report,
    // the reports carry 60, 60 and 10 bytes; an empty stream gives no reports.
    const int perReport = std::clamp(_perReport, 1, c_Capacity);
    QList<THIDBuffer> reports;
    for (qsizetype at = 0; at < _packetBytes.size(); at += perReport) {
        // Zero-filled, so bytes 2 and 3 of the header and every byte past the n packet bytes stay
        // zero.
        THIDBuffer report {};
        const int n = int(std::min<qsizetype>(perReport, _packetBytes.size() - at));
        report[0] = c_Marker;
        report[1] = uint8_t(n);
        std::copy_n(_packetBytes.constData() + at, n, report.begin() + c_HeaderSize);
        reports.append(report);
    }
    return reports;
}

QList<THIDBuffer> Encode(uint16_t _index, const QByteArray& _data, uint8_t& _sequence)
{
    QByteArray stream;
    for (qsizetype at = 0; at < _data.size(); at += TPacketRecognizer::c_MaxPayload) {
        // A counter handed in at 0 or 255 is brought into range first, so no packet is ever
        // numbered with either.
        if (_sequence == 0 || _sequence == 255)
            _sequence = 1;
        stream += TPacketRecognizer::BuildPacket(
            _sequence, _index, _data.mid(at, TPacketRecognizer::c_MaxPayload));
        _sequence = NextSequence(_sequence);
    }
    return Pack(stream);
}

std::optional<QByteArray> PacketBytes(const THIDBuffer& _report, QString* _whyDropped)
{
    if (_report[0] != c_Marker) {
        if (_whyDropped)
            *_whyDropped
                = QStringLiteral("Report ignored: first byte %1").arg(_report[0], 2, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    const int n = _report[1];
    // Only the marker and a count that fits in 60 are checked; bytes 2 and 3 are not looked at.
    if (n > c_Capacity) {
        if (_whyDropped)
            *_whyDropped = QStringLiteral("Report ignored: it announces %1 packet bytes, at most %2 fit")
                               .arg(n)
                               .arg(c_Capacity);
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char*>(_report.data() + c_HeaderSize), n);
}

QString Hex(const THIDBuffer& _report, int _count)
{
    QString text;
    for (int i = 0; i < std::min<int>(_count, int(_report.size())); ++i)
        text += QStringLiteral("%1 ").arg(_report[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace HIDReport
