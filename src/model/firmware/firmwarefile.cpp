/*
 * Reads a firmware file and decides whether it fits the connected module. CheckFirmwareFileAt
 * reads at most one byte over the size limit and passes the bytes to CheckFirmwareFile.
 * CheckFirmwareFile hashes them and splits them into lines with FirmwareFileLines. It then checks,
 * in order, the line count, the header's image length, the hardware line's family and variants,
 * and the image line. The first check that fails returns through Refused with its verdict, user
 * message and log line, and LogFirmwareCheck later writes either that refusal line or the upload
 * lines with the digest.
 */
#include "model/firmware/firmwarefile.h"

#include "common/ansi.h"
#include "common/localizedtexts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {
const QString c_Sender = QStringLiteral("actFirmwareUploadExecute (Main)");
// The file must have exactly this many lines, and the image is the last of them.
constexpr int c_LineCount = 6;

bool ContainsMark(const QString& _text, const QString& _mark)
{
    // Case-insensitive, so "wifi" and "WIFI" both count as the mark.
    return _text.contains(_mark, Qt::CaseInsensitive);
}

// The check is taken by value, so what the caller already filled in (digest, byte count, hardware
// line, a chosen LogType and LogText) stays in the refusal. The image is emptied so a refused
// check never carries one, and only an empty LogText gets the generic "Firmware refused" line.
TFirmwareCheck Refused(TFirmwareCheck _check, TFirmwareVerdict _verdict, const QString& _message)
{
    _check.Verdict = _verdict;
    _check.Message = _message;
    _check.Image.clear();
    if (_check.LogText.isEmpty())
        _check.LogText = QStringLiteral("Firmware refused: ") + _message;
    return _check;
}

// Where the image line stops being an image, or nothing when it is one.
std::optional<QString> ImageFault(const QString& _line)
{
    // Characters are checked before the length, so a bad character is reported even when the count
    // is odd. Control characters are shown as \xNN and the position counts from 1, so "0G" reports
    // "character G at position 2".
    for (qsizetype i = 0; i < _line.size(); ++i) {
        const char16_t c = _line.at(i).unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!hex)
            return QStringLiteral("character %1 at position %2 is not a hexadecimal digit")
                .arg(c < 0x20 || c == 0x7F ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'))
                                           : QString(QChar(c)))
                .arg(i + 1);
    }
    // An empty line passes both tests here; the later comparison with the positive byte count
    // refuses it.
    if (_line.size() % 2 != 0)
        return QStringLiteral("an odd number of hexadecimal digits (%1)").arg(_line.size());
    return std::nullopt;
}
} // namespace

// A quote opens a quoted part only as the first character of a field; elsewhere it is kept as
// text. For example a,"b,c",d gives a, b,c and d, and "x""y" gives x"y. Empty text still yields
// one empty field, and text ending inside an open quote yields the field as read so far.
QStringList SplitStrictDelimited(const QString& _text, QChar _delimiter)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < _text.size(); ++i) {
        const QChar c = _text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote, and the second quote is skipped.
            if (c == u'"' && i + 1 < _text.size() && _text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                // After a closing quote, the following characters are still appended to the same
                // field, so "a"b gives ab.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == _delimiter) {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

QStringList FirmwareFileLines(const QByteArray& _bytes)
{
    QString text;
    // A byte-order mark picks the decoder; without one the bytes go through FromAnsi.
    const auto encoding = QStringConverter::encodingForData(_bytes);
    if (encoding) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(_bytes);
    } else {
        text = FromAnsi(_bytes);
    }
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        // Each line end closes the text since the previous one, so "a\r\r" gives "a" and an empty
        // line.
        lines.append(text.mid(start, i - start));
        // CR followed by LF is one line end, not two.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // A last line without its line end is a line; a line end at the very end starts none.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

TFirmwareCheck CheckFirmwareFile(const QByteArray& _bytes, const QString& _moduleType)
{
    TFirmwareCheck check;
    // The digest is taken first so every refusal from here on carries it.
    check.Sha256 = QString::fromLatin1(QCryptographicHash::hash(_bytes, QCryptographicHash::Sha256).toHex());
    if (_bytes.size() > c_MaxFirmwareFileBytes)
        return Refused(check, fvNotFirmware, Tr(Texts::FirmwareFileTooLarge).arg(c_MaxFirmwareFileBytes));
    const QStringList lines = FirmwareFileLines(_bytes);
    // An extra empty line at the end (two line ends after the image) makes seven lines and is
    // refused.
    if (lines.size() != c_LineCount)
        return Refused(check, fvNotFirmware, Tr(Texts::FirmwareLineCount).arg(lines.size()));

    const QStringList header = SplitStrictDelimited(lines.at(0), u',');
    if (header.size() < 2)
        return Refused(check, fvMalformedHeader,
            Tr(Texts::InvalidFirmwareHeader).arg(QStringLiteral("the first line has no image length")));
    bool isNumber = false;
    // A non-numeric field and a length of zero or less are refused separately, each with its own
    // reason.
    const qlonglong byteCount = header.at(1).toLongLong(&isNumber, 10);
    if (!isNumber)
        return Refused(check, fvMalformedHeader,
            Tr(Texts::InvalidFirmwareHeader)
                .arg(QStringLiteral("the image length \"%1\" is not a decimal number").arg(header.at(1))));
    if (byteCount <= 0)
        return Refused(check, fvMalformedHeader,
            Tr(Texts::InvalidFirmwareHeader)
                .arg(QStringLiteral("the image length %1 is not positive").arg(byteCount)));
    check.ByteCount = byteCount;

    // Family and radio variant: refused with a line in the event log.
    check.HardwareLine = lines.at(1);
    const QString invalid = QStringLiteral("Invalid firmware .. (") + check.HardwareLine + u')';
    const QStringList hardware = SplitStrictDelimited(check.HardwareLine, u'=');
    // The family needs exactly two fields split at "=", the first being "HWTYPE" and the second
    // containing the product mark.
    const bool family = hardware.size() == 2 && hardware.at(0) == QLatin1String("HWTYPE")
        && ContainsMark(hardware.at(1), QStringLiteral("Veridan"));
    const QString fileType = hardware.value(1);
    // The WiFi mark must be present in both the file's type and the module's type, or absent from
    // both.
    const bool wifiMatches
        = ContainsMark(fileType, QStringLiteral("WiFi")) == ContainsMark(_moduleType, QStringLiteral("WiFi"));
    if (!family || !wifiMatches) {
        // A family or radio mismatch is logged as an event; a PRO mismatch below is logged at info
        // level with the same line.
        check.LogType = ltEvent;
        check.LogText = invalid;
        return Refused(check, fvWrongFamily, Tr(Texts::InadequateFirmwareFile));
    }
    if (ContainsMark(fileType, QStringLiteral("PRO")) != ContainsMark(_moduleType, QStringLiteral("PRO"))) {
        check.LogType = ltInfo;
        check.LogText = invalid;
        return Refused(check, fvInadequate, Tr(Texts::InadequateFirmwareFile));
    }

    const QString& imageLine = lines.at(5);
    if (const auto fault = ImageFault(imageLine))
        return Refused(check, fvBadImage, Tr(Texts::FirmwareImageInvalid).arg(*fault));
    // A cut image whose size and checksum are taken from what is left would
    // be accepted by the module and brick it.
    if (imageLine.size() / 2 < byteCount)
        return Refused(
            check, fvBadImage, Tr(Texts::FirmwareImageTooShort).arg(byteCount).arg(imageLine.size() / 2));
    check.Verdict = fvAccepted;
    // Characters beyond the promised length are dropped. For example, a byte count of 2 with the
    // line "0a1b2c" gives the image "0A1B".
    check.Image = imageLine.left(qsizetype(byteCount) * 2).toUpper();
    check.LogType = ltInfo;
    // An accepted check carries no refusal line.
    check.LogText.clear();
    return check;
}

TFirmwareCheck CheckFirmwareFileAt(const QString& _path, const QString& _moduleType)
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        TFirmwareCheck check;
        return Refused(check, fvNotFirmware, Tr(Texts::FirmwareFileUnreadable).arg(file.errorString()));
    }
    // One byte more than allowed is enough to know the file is too large.
    const QByteArray bytes = file.read(c_MaxFirmwareFileBytes + 1);
    // A read error found after reading refuses the file like a failed open. Such a refusal has no
    // digest, because the bytes are never hashed.
    if (file.error() != QFileDevice::NoError) {
        TFirmwareCheck check;
        return Refused(check, fvNotFirmware, Tr(Texts::FirmwareFileUnreadable).arg(file.errorString()));
    }
    return CheckFirmwareFile(bytes, _moduleType);
}

void LogFirmwareCheck(const TFirmwareCheck& _check, const QString& _fileName)
{
    // A refusal writes one line at the level the check chose; an acceptance writes two info lines,
    // the file name and then digest, length and hardware line.
    if (_check.Verdict != fvAccepted) {
        Log(_check.LogType, c_Sender, _check.LogText);
        return;
    }
    Log(ltInfo, c_Sender, QStringLiteral("New firmware upload.. (") + _fileName + u')');
    Log(ltInfo, c_Sender,
        QStringLiteral("Firmware file SHA-256 %1, image %2 bytes, %3")
            .arg(_check.Sha256)
            .arg(_check.ByteCount)
            .arg(_check.HardwareLine));
}
