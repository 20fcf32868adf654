// Arbitrary bytes as a monitoring server's stream: cut into packets, every
// packet's tag checked and its items read. A packet that checks must check
// again once rebuilt from its own items, and nothing may grow without bound.
#include "transports/monitoring/orbitonkeys.h"
#include "transports/monitoring/orbitonpacket.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qsizetype capacity = 4096;
    const TOrbitonKeys keys;
    OrbitonPacket::TSplitter splitter(capacity);
    // Fed in uneven pieces, as a socket would.
    size_t at = 0;
    for (size_t piece = 1; at < size; piece = piece % 7 + 1) {
        const size_t count = std::min(piece, size - at);
        splitter.Append(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(count)));
        at += count;
        if (splitter.Buffered() > capacity + 7)
            abort();
        while (const std::optional<QString> packet = splitter.Next()) {
            const QList<OrbitonPacket::TItem> items = OrbitonPacket::Items(*packet);
            static_cast<void>(OrbitonPacket::ForLog(*packet));
            const std::optional<OrbitonPacket::TTag> tag = OrbitonPacket::CheckCrcTag(*packet, keys);
            if (!tag)
                continue;
            if (tag->Session.size() != 8)
                abort();
            QString payload;
            for (const OrbitonPacket::TItem& item : items)
                payload += item.first + u'=' + item.second + u'#';
            const QByteArray again = OrbitonPacket::Build(payload, tag->Counter, tag->Session, keys, 0);
            if (!OrbitonPacket::CheckCrcTag(QString::fromUtf8(again.chopped(2)), keys))
                abort();
        }
    }
    return 0;
}
