/*
 * Builds the firmware upload requests from the image's hexadecimal text, and gives the block
 * length and rewind offset the upload loop uses. Character offsets are halved into byte addresses.
 */
#include "protocol/firmwareblocks.h"

#include "common/crc.h"

int FirmwareBlockLength(TConnectionMode _mode)
{
    return _mode == cmUSB ? 1024 : 256;
}

int FirmwareRewindOffset(int _offset)
{
    if (_offset <= 0)
        return 0;
    // An offset just past a page start falls back to that page (10000 gives 8192). An offset on a
    // boundary falls back a whole page (8192 gives 0).
    return ((_offset - 1) / c_FirmwarePageChars) * c_FirmwarePageChars;
}

QString FirmwareBlockRequest(int _offset, const QString& _block)
{
    // The address is offset/2 as eight upper-case hex digits (offset 2048 gives "00000400"),
    // followed by the block and a four-digit hex checksum.
    return QStringLiteral("PROP => FLASH:WR=%1|%2|%3")
        .arg(QString::number(_offset / 2, 16).toUpper().rightJustified(8, u'0'), _block,
            QString::number(Crc16XmodemOfText(_block, true), 16).toUpper().rightJustified(4, u'0'));
}

QString FirmwareSizeRequest(const QString& _image)
{
    return QStringLiteral("PROP => FLASH:FWSIZ=%1").arg(_image.size() / 2);
}

QString FirmwareChecksumRequest(const QString& _image)
{
    return QStringLiteral("PROP => FLASH:FWCRC=%1").arg(Crc16XmodemOfText(_image, false));
}
