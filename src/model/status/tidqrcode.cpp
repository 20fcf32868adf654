/*
 * Encodes a text as a QR symbol with libqrencode and copies it into a TQrMatrix with a light
 * border. The encoder's buffer is freed by a unique_ptr deleter; an empty text, a negative quiet
 * zone or a failed encoding yield an empty matrix.
 */
#include "model/status/tidqrcode.h"

#include <qrencode.h>

#include <memory>

namespace {
struct TQrCodeFree
{
    void operator()(QRcode* _code) const { QRcode_free(_code); }
};
} // namespace

TQrMatrix TidQrCode(const QString& _text, int _quietZone)
{
    TQrMatrix matrix;
    if (_text.isEmpty() || _quietZone < 0)
        return matrix;
    const QByteArray data = QByteArrayLiteral("\xEF\xBB\xBF") + _text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits. The call returns null when
    // the data does not fit, which ends in an empty matrix.
    const std::unique_ptr<QRcode, TQrCodeFree> code(QRcode_encodeData(
        int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M));
    if (!code)
        return matrix;
    const int width = code->width;
    matrix.Size = width + 2 * _quietZone;
    matrix.Dark.assign(size_t(matrix.Size) * size_t(matrix.Size), false);
    // Each module is a byte whose bit 0 marks it dark. Modules are placed offset by the quiet
    // zone, so a 21-module symbol with zone 4 gives Size 29.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            matrix.Dark[size_t(y + _quietZone) * size_t(matrix.Size) + size_t(x + _quietZone)]
                = (code->data[size_t(y) * size_t(width) + size_t(x)] & 1) != 0;
    return matrix;
}
