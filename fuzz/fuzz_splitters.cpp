// Feeds arbitrary bytes, in arbitrary chunks, through every split mode of a
// channel. The first byte picks the mode, the second the chunk size.
#include "core/channel.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto mode = static_cast<TSplitMode>(data[0] % 4);
    const size_t chunk = 1 + data[1] % 64;
    TChannel channel(6, mode, nullptr);
    size_t offset = 2;
    while (offset < size) {
        const size_t n = std::min(chunk, size - offset);
        channel.GetDataFromConnector(
            6, QByteArray(reinterpret_cast<const char*>(data + offset), qsizetype(n)));
        offset += n;
        QString frame;
        while (channel.Read(frame)) {
            // A data frame never carries its terminator.
            if (mode == smData && frame.endsWith(QStringLiteral("\r\nOK\r\n")))
                abort();
            if (mode == smInformation && frame.contains(QChar(3)))
                abort();
        }
    }
    return 0;
}
