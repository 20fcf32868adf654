// Arbitrary bytes as a central-server stream: the record reader finds the
// records (taken in clear here, the cipher being no part of the parsing) and
// the assembler joins their messages. No message may exceed what a record
// sequence can announce, and nothing may crash or grow without bound.
#include "transports/central/qormessageassembler.h"
#include "transports/central/qorrecord.h"
#include "transports/central/qorrecordreader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TQorRecordReader reader;
    TQorMessageAssembler assembler;
    assembler.SetIdentifiers(0x0AA123, 0x0AAFFE);
    reader.Feed(reinterpret_cast<const char*>(data), qsizetype(size), [&assembler](const QByteArray& _block) {
        if (_block.size() != QorRecord::c_PlainSize)
            abort();
        if (!QorRecord::IsFramed(_block))
            return false;
        QByteArray message;
        const TQorMessageAssembler::TResult result = assembler.Take(_block, message);
        if (result.Message && (message.isEmpty() || message.size() > QorRecord::c_LongMax))
            abort();
        if (QorRecord::Type(_block) == QorRecord::rtShort && result.Message
            && message.size() > QorRecord::c_ShortMax)
            abort();
        return true;
    });
    return 0;
}
