// Arbitrary bytes through the packet recogniser; every packet it accepts must
// rebuild to the same payload.
#include "core/packetrecognizer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPacketRecognizer recognizer;
    for (size_t i = 0; i < size; ++i) {
        uint16_t index = 0;
        QByteArray payload;
        // Bytes go in one at a time; true means a whole packet ended at this byte, with its index
        // and payload filled in.
        if (recognizer.CheckIncomingData(data[i], index, payload)) {
            if (payload.size() > TPacketRecognizer::c_MaxPayload)
                abort();
            TPacketRecognizer again;
            const QByteArray packet = TPacketRecognizer::BuildPacket(1, index, payload);
            uint16_t index2 = 0;
            QByteArray payload2;
            bool hit = false;
            // Only the last byte's result survives, so the rebuilt packet must complete exactly on
            // its final byte.
            for (char c : packet)
                hit = again.CheckIncomingData(uint8_t(c), index2, payload2);
            if (!hit || index2 != index || payload2 != payload)
                abort();
        }
    }
    return 0;
}
