// Decoding takes text from the monitoring server and from event-table files:
// it must never crash, and whatever it accepts must survive a round trip.
#include "common/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<QByteArray> decoded = Base64DecodeBytes(input);
    if (decoded) {
        // Every whole group of the input yields one group of the encoding.
        const std::optional<QByteArray> encoded = Base64EncodeBytes(*decoded);
        if (!encoded || encoded->size() != qsizetype(size / 4 * 4))
            std::abort();
        if (Base64DecodeBytes(*encoded) != decoded)
            std::abort();
    }

    // Any bytes within the limit encode, and decode back unchanged.
    const std::optional<QByteArray> encoded = Base64EncodeBytes(input);
    if (encoded.has_value() != (size <= 49149))
        std::abort();
    if (encoded && Base64DecodeBytes(*encoded) != std::optional<QByteArray>(input))
        std::abort();
    return 0;
}
