#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class TAesEcbCipher;

// The way back for support staff: a log line with its enciphered debug
// message replaced by its clear text, written as the logger writes debug
// lines in expert mode. An enciphered message is "@@ " followed by upper-case
// hexadecimal digits up to the end of the line, either as the message column
// of a Debug line or alone on its line. Digits that are not whole 16-byte
// blocks are no enciphered message and stay as they are.
class TDebugLineDecoder
{
public:
    enum TLineKind : uint8_t {
        // Nothing enciphered on the line.
        lkPlain,
        lkDeciphered,
        // An enciphered message the key does not turn into text: the key is
        // not the one the line was written with.
        lkUndeciphered
    };

    explicit TDebugLineDecoder(const QByteArray& _key);
    ~TDebugLineDecoder();
    TDebugLineDecoder(const TDebugLineDecoder&) = delete;
    TDebugLineDecoder& operator=(const TDebugLineDecoder&) = delete;

    // _line without its line break. _decoded receives the line to show: the
    // clear text, or the line as it is when nothing could be deciphered.
    TLineKind Decode(QStringView _line, QString& _decoded);

private:
    std::unique_ptr<TAesEcbCipher> m_Cipher;
};

// A whole text (one line or a file) through the decoder, line breaks kept;
// undeciphered lines stay as they are.
QString DecodeDebugLines(const QString& _text, const QByteArray& _key);
