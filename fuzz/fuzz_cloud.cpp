// Feeds arbitrary bytes, in arbitrary chunks, through the cloud link's frame
// splitter and the login's reply parsers. The first byte picks the chunk size,
// the second the cap. Whatever comes in, a body never holds a frame's end,
// the held bytes stay within the cap, and the parsers stay within their input.
#include "transports/cloud/cloudframe.h"
#include "transports/cloud/cloudframesplitter.h"
#include "transports/cloud/cloudlogin.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] % 128;
    const qsizetype cap = 16 + qsizetype(data[1]) * 64;
    TCloudFrameSplitter splitter(cap);
    size_t offset = 2;
    while (offset < size) {
        const size_t n = std::min(chunk, size - offset);
        splitter.Append(QByteArray(reinterpret_cast<const char*>(data + offset), qsizetype(n)));
        offset += n;
        if (splitter.HeldBytes() > cap)
            abort();
        QByteArray body;
        TCloudFrameSplitter::TNext next;
        while ((next = splitter.Next(body)) != TCloudFrameSplitter::nxNone) {
            if (next != TCloudFrameSplitter::nxBody)
                continue;
            if (body.contains(CloudFrame::c_End))
                abort();
            if (const auto sid = CloudLogin::ParseSid(body); sid && sid->size() != 8)
                abort();
            if (const auto seeds = CloudLogin::ParseSeeds(body);
                seeds && (seeds->First.size() != 8 || seeds->Second.size() != 8))
                abort();
            static_cast<void>(CloudLogin::StatusCode(body));
            static_cast<void>(CloudLogin::RefusalOf("SROPENECHO=CM", body));
            static_cast<void>(CloudLogin::IsServiceFailure(body));
            // What is framed again comes out the same.
            TCloudFrameSplitter again;
            again.Append(CloudFrame::Build(body));
            QByteArray back;
            if (again.Next(back) != TCloudFrameSplitter::nxBody || back != body
                || again.CheckMismatches() != 0)
                abort();
        }
    }
    return 0;
}
