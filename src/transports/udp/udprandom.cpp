/*
 * Draws bytes from Qt's system random generator, each uniform over an inclusive range, and
 * assembles the noise for one data datagram from two such draws.
 */
#include "transports/udp/udprandom.h"

#include <QRandomGenerator>

QByteArray UdpRandomBytes(qsizetype _count, uint8_t _lowest, uint8_t _highest)
{
    QByteArray result(_count, Qt::Uninitialized);
    QRandomGenerator* generator = QRandomGenerator::system();
    for (qsizetype i = 0; i < _count; ++i)
        result[i] = static_cast<char>(generator->bounded(int(_lowest), int(_highest) + 1));
    return result;
}

UdpDatagram::TDataNoise UdpRandomDataNoise()
{
    const QByteArray outer = UdpRandomBytes(2, UdpDatagram::c_DataNoiseLowest, UdpDatagram::c_NoiseHighest);
    // The inner bytes may start at 0 because they travel enciphered and never meet the
    // control-type check.
    const QByteArray inner = UdpRandomBytes(2, 0, UdpDatagram::c_NoiseHighest);
    UdpDatagram::TDataNoise noise;
    for (int i = 0; i < 2; ++i) {
        noise.Outer[i] = static_cast<uint8_t>(outer.at(i));
        noise.Inner[i] = static_cast<uint8_t>(inner.at(i));
    }
    return noise;
}
