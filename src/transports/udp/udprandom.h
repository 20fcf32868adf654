#pragma once

#include "transports/udp/udpdatagram.h"

#include <QByteArray>

#include <cstdint>

// Random bytes for keys and datagram noise, from the system's secure source.
// Each byte is drawn uniformly from _lowest to _highest, both included.
QByteArray UdpRandomBytes(qsizetype _count, uint8_t _lowest, uint8_t _highest);
// Fresh noise for one data datagram.
UdpDatagram::TDataNoise UdpRandomDataNoise();
