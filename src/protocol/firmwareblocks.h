#pragma once

#include "core/connectionmode.h"

#include <QString>

#include <cstdint>

// The firmware conversation's requests, built from the image as hexadecimal
// text. Offsets and lengths count characters of that text; the module's
// addresses count bytes.

// Characters per block: USB reports carry larger blocks than the network links.
int FirmwareBlockLength(TConnectionMode _mode);
// The module refuses a block for its whole flash page (4096 bytes): the upload
// goes on from the start of the page before the refused block's offset.
inline constexpr int c_FirmwarePageChars = 8192;
int FirmwareRewindOffset(int _offset);
// The pause after an accepted block, in which the module writes its flash.
inline constexpr int c_FirmwareBlockPauseMs = 30;
// How long the module may take to check the image and restart.
inline constexpr int c_FirmwareRestartWaitMs = 60000;

// "PROP => FLASH:WR=" address "|" block "|" checksum, without CR LF.
QString FirmwareBlockRequest(int _offset, const QString& _block);
// "PROP => FLASH:FWSIZ=" bytes.
QString FirmwareSizeRequest(const QString& _image);
// "PROP => FLASH:FWCRC=" CRC-16/XMODEM of the image's bytes, decimal.
QString FirmwareChecksumRequest(const QString& _image);
