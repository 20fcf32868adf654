#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

// Finds the 18-byte relay records in a TCP byte stream, however the stream
// was cut into reads. It keeps a window over the last 18 bytes; whenever the
// window starts with "{" and ends with "}", the enciphered block between them
// is offered to the owner, who deciphers it and says whether it was a record.
// A record taken empties the window, so its bytes are never offered again as
// part of another; a block refused lets the window slide on byte by byte,
// which finds the records again after garbage or a lost byte.
class TQorRecordReader
{
public:
    static constexpr int c_WindowSize = 18;
    // Returns whether the block deciphered to a record.
    using TOffer = std::function<bool(const QByteArray& _block)>;

    void Feed(const char* _data, qsizetype _size, const TOffer& _offer);
    void Reset() { m_Filled = 0; }

private:
    std::array<uint8_t, c_WindowSize> m_Window {};
    int m_Filled = 0;
};
