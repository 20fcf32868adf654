#pragma once

#include "core/logger.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// What a firmware file says about itself and whether it fits the connected
// module. A firmware file is six lines of text: a ","-separated header whose
// second field is the image length in bytes, "HWTYPE=" and the hardware type,
// three lines nobody reads, and the image as hexadecimal text.
enum TFirmwareVerdict : uint8_t {
    fvAccepted,
    // Not a six-line file, or larger than a firmware file can be.
    fvNotFirmware,
    // The first line names no usable image length.
    fvMalformedHeader,
    // Not a file for this product, or for the other radio (WiFi) variant.
    fvWrongFamily,
    // For the other edition (PRO or not).
    fvInadequate,
    // The image line does not hold what the header promises.
    fvBadImage
};

struct TFirmwareCheck
{
    TFirmwareVerdict Verdict = fvNotFirmware;
    // The image as upper-case hexadecimal text, two characters per byte;
    // empty unless accepted.
    QString Image;
    // The image length the header names, in bytes.
    int64_t ByteCount = 0;
    // The hardware line as the file has it ("HWTYPE=...").
    QString HardwareLine;
    // SHA-256 of the whole file, lower-case hexadecimal.
    QString Sha256;
    // For the user: why the file was refused; empty when accepted.
    QString Message;
    // For the log: the level and text the refusal is logged with.
    TLogType LogType = ltInfo;
    QString LogText;
};

// Files larger than this are refused unread: the module's flash is far smaller.
inline constexpr int64_t c_MaxFirmwareFileBytes = 16 * 1024 * 1024;

// Checks the file's bytes against the type the connected module reported.
TFirmwareCheck CheckFirmwareFile(const QByteArray& _bytes, const QString& _moduleType);

// Reads and checks a file; an unreadable or too large file is refused with its reason.
TFirmwareCheck CheckFirmwareFileAt(const QString& _path, const QString& _moduleType);

// The file's text as lines: a byte-order mark chooses the encoding, else the
// module's ANSI code page; CR LF, CR and LF each end a line.
QStringList FirmwareFileLines(const QByteArray& _bytes);

// Splits at _delimiter only (spaces do not split); a field in double quotes
// may hold the delimiter, and a doubled quote inside it stands for one.
QStringList SplitStrictDelimited(const QString& _text, QChar _delimiter);

// Logs the outcome as the firmware action does: the refusal's line, or the
// upload's with the file's name and digest.
void LogFirmwareCheck(const TFirmwareCheck& _check, const QString& _fileName);
