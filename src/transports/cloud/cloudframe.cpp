/*
 * Frames cloud-link bodies. Check gives the body's Crc8 as two upper-case hexadecimal digits, and
 * Build wraps the body and its check between the start and end bytes. Both return an empty result
 * for bodies over 65535 bytes.
 */
#include "transports/cloud/cloudframe.h"

#include "common/crc.h"

namespace CloudFrame {

QByteArray Check(const QByteArray& _body)
{
    if (_body.size() > c_MaxBodySize)
        return QByteArray();
    const uint8_t crc
        = Crc8(reinterpret_cast<const uint8_t*>(_body.constData()), static_cast<uint16_t>(_body.size()), 0);
    // Example: a CRC of 0x0A gives "a", padded to "0a", then "0A".
    return QByteArray::number(crc, 16).rightJustified(2, '0').toUpper();
}

QByteArray Build(const QByteArray& _body)
{
    const QByteArray check = Check(_body);
    if (check.isEmpty())
        return QByteArray();
    QByteArray frame;
    frame.reserve(_body.size() + 4);
    frame.append(c_Start).append(_body).append(check).append(c_End);
    return frame;
}

} // namespace CloudFrame
