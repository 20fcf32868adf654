#pragma once

#include <QString>

#include <vector>

// A QR code symbol as modules, quiet zone included: Size × Size, row by row,
// true for a dark module.
struct TQrMatrix
{
    int Size = 0;
    std::vector<bool> Dark;

    bool IsEmpty() const { return Size == 0; }
    bool At(int _x, int _y) const { return Dark[size_t(_y) * size_t(Size) + size_t(_x)]; }
};

inline constexpr int c_QrQuietZone = 4;

// The module identifier as a QR code: byte mode, the text as UTF-8 behind a
// byte-order mark, error correction level M, with _quietZone light modules
// on every side. Empty for an empty text or one too long for a symbol.
TQrMatrix TidQrCode(const QString& _text, int _quietZone = c_QrQuietZone);
