/*
 * Decodes each argument after the program name as strict UTF-8 into the output list, which is
 * cleared first, and stops at the first argument that fails, naming its position counted from 1.
 */
#include "cli/cliarguments.h"

#include <QStringDecoder>

#include <cstring>

std::optional<QString> CliArgumentsFromRaw(int _argc, const char* const* _argv, QStringList& _arguments)
{
    _arguments.clear();
    for (int i = 1; i < _argc; ++i) {
        const QByteArrayView raw(_argv[i], qsizetype(std::strlen(_argv[i])));
        QStringDecoder decoder(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(raw);
        if (decoder.hasError())
            return QStringLiteral("argument %1 is not valid UTF-8").arg(i);
        _arguments.append(text);
    }
    return std::nullopt;
}
