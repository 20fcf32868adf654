/*
 * Checks firmware-file validation in three ways: CheckFirmwareFile on in-memory bytes against a
 * module type, the line and field splitters, and CheckFirmwareFileAt on files on disk. Each table
 * case builds a small file, runs the check and compares several results. These are the verdict,
 * the decoded image when accepted, the user message when refused, and the log entry for the two
 * hardware refusals. Every case, whatever its verdict, also expects the SHA-256 of the raw bytes.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "model/firmware/firmwarefile.h"
#include "support/qtprinters.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Cycles through the sixteen hexadecimal digits, so a shorter call is a prefix of a longer one;
// Digits(3000) is the first 3000 characters of Digits(4000), which the first case relies on.
QString Digits(int _count)
{
    QString text;
    for (int i = 0; i < _count; ++i)
        text += QChar(u"0123456789ABCDEF"[i % 16]);
    return text;
}

// Gives six lines, each ended by CR LF: header, hardware line, three filler lines and the image;
// cases append or rebuild lines to test the line count.
QByteArray File(const QString& _header, const QString& _hardware, const QString& _image)
{
    return (_header + QStringLiteral("\r\n") + _hardware + QStringLiteral("\r\nx\r\ny\r\nz\r\n") + _image
        + QStringLiteral("\r\n"))
        .toLatin1();
}

class FirmwareFile : public ::testing::Test
{
protected:
    // Expected messages are built here with Tr, so each test starts from the localizer's reset
    // state.
    void SetUp() override { TLocalizer::Instance().Reset(); }
};

} // namespace

TEST_F(FirmwareFile, CasesDecideUploadRefusalAndMessage)
{
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        QString ModuleType;
        TFirmwareVerdict Verdict;
        QString Image; // when accepted
        QString Message; // when refused
        // Compared only for the wrong-family and wrong-edition verdicts; the other cases keep the
        // default.
        TLogType LogType = ltInfo;
    };
    const QString plain = QStringLiteral("Veridan IP");
    const QString pro = QStringLiteral("Veridan IP_PRO");
    const QString hw = QStringLiteral("HWTYPE=Veridan IP");
    const QString invalidHw = QStringLiteral("Invalid firmware .. (%1)");
    // Wrong-family and wrong-edition refusals share this message and differ only in LogType,
    // ltEvent against ltInfo.
    const QString inadequate = Tr(Texts::InadequateFirmwareFile);
    // Worked numbers: a header length of 1500 means 1500 bytes, so 3000 digits are taken from a
    // 4000-digit line; 2998 digits hold only 1499 bytes, giving the too-short message with 1500
    // and 1499; in "00G0" the G is reported at position 3, counting from 1. Lower-case digits are
    // accepted and come back in upper case.
    const TCase cases[] = {
        { "accepted, the header's length of the longer line",
            File(QStringLiteral("V,1500,x"), hw, Digits(4000)), plain, fvAccepted, Digits(3000), {} },
        { "quoted first field holding the delimiter",
            File(QStringLiteral("\"a,b\",2"), hw, QStringLiteral("0a1b")), plain, fvAccepted,
            QStringLiteral("0A1B"), {} },
        { "WiFi file, module type in lower case",
            File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=Veridan WiFi"), Digits(4)),
            QStringLiteral("Veridan wifi"), fvAccepted, Digits(4), {} },
        { "product word in upper case",
            File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=VERIDAN IP"), Digits(4)), plain, fvAccepted,
            Digits(4), {} },
        { "WiFi file for a module without WiFi",
            File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=Veridan WiFi"), Digits(4)), plain,
            fvWrongFamily, {}, inadequate, ltEvent },
        { "key in lower case", File(QStringLiteral("V,2"), QStringLiteral("hwtype=Veridan IP"), Digits(4)),
            plain, fvWrongFamily, {}, inadequate, ltEvent },
        { "a second equals sign",
            File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=Veridan IP=2"), Digits(4)), plain,
            fvWrongFamily, {}, inadequate, ltEvent },
        { "another product", File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=Other"), Digits(4)), plain,
            fvWrongFamily, {}, inadequate, ltEvent },
        { "PRO file for a plain module",
            File(QStringLiteral("V,2"), QStringLiteral("HWTYPE=Veridan IP_PRO"), Digits(4)), plain,
            fvInadequate, {}, inadequate, ltInfo },
        { "plain file for a PRO module", File(QStringLiteral("V,2"), hw, Digits(4)), pro, fvInadequate, {},
            inadequate, ltInfo },
        { "seven lines", File(QStringLiteral("V,2"), hw, Digits(4)) + "extra\r\n", plain, fvNotFirmware, {},
            Tr(Texts::FirmwareLineCount).arg(7) },
        { "five lines", QByteArray("V,2\nHWTYPE=Veridan IP\na\nb\n0011\n"), plain, fvNotFirmware, {},
            Tr(Texts::FirmwareLineCount).arg(5) },
        { "no length field", File(QStringLiteral("V"), hw, Digits(4)), plain, fvMalformedHeader, {},
            Tr(Texts::InvalidFirmwareHeader).arg(QStringLiteral("the first line has no image length")) },
        { "length not decimal", File(QStringLiteral("V,0x10"), hw, Digits(4)), plain, fvMalformedHeader, {},
            Tr(Texts::InvalidFirmwareHeader)
                .arg(QStringLiteral("the image length \"0x10\" is not a decimal number")) },
        { "length zero", File(QStringLiteral("V,0"), hw, Digits(4)), plain, fvMalformedHeader, {},
            Tr(Texts::InvalidFirmwareHeader).arg(QStringLiteral("the image length 0 is not positive")) },
        { "image shorter than the header says", File(QStringLiteral("V,1500"), hw, Digits(2998)), plain,
            fvBadImage, {}, Tr(Texts::FirmwareImageTooShort).arg(1500).arg(1499) },
        { "empty image line", File(QStringLiteral("V,2"), hw, QString()), plain, fvBadImage, {},
            Tr(Texts::FirmwareImageTooShort).arg(2).arg(0) },
        { "odd number of digits", File(QStringLiteral("V,2"), hw, Digits(5)), plain, fvBadImage, {},
            Tr(Texts::FirmwareImageInvalid).arg(QStringLiteral("an odd number of hexadecimal digits (5)")) },
        { "not a hexadecimal digit", File(QStringLiteral("V,2"), hw, QStringLiteral("00G0")), plain,
            fvBadImage, {},
            Tr(Texts::FirmwareImageInvalid)
                .arg(QStringLiteral("character G at position 3 is not a hexadecimal digit")) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFirmwareCheck check = CheckFirmwareFile(c.Bytes, c.ModuleType);
        EXPECT_EQ(check.Verdict, c.Verdict);
        EXPECT_EQ(check.Image, c.Image);
        EXPECT_EQ(check.Message, c.Message);
        // For the two hardware refusals the log text quotes the file's second line, the hardware
        // line, as split on CR LF.
        if (c.Verdict == fvWrongFamily || c.Verdict == fvInadequate) {
            EXPECT_EQ(check.LogType, c.LogType);
            EXPECT_EQ(check.LogText,
                invalidHw.arg(QString::fromLatin1(c.Bytes).split(QStringLiteral("\r\n")).at(1)));
        }
        // The digest is of the exact input bytes, for accepted and refused files alike.
        EXPECT_EQ(check.Sha256,
            QString::fromLatin1(QCryptographicHash::hash(c.Bytes, QCryptographicHash::Sha256).toHex()));
    }
}

TEST_F(FirmwareFile, LineEndsAndByteOrderMarks)
{
    // CR LF, CR and LF each end a line; a BOM chooses UTF-8, else the module's code page.
    EXPECT_EQ(FirmwareFileLines("a\r\nb\rc\nd"), (QStringList { "a", "b", "c", "d" }));
    // An empty line between two ends is kept, while the end after the last line adds no empty
    // entry.
    EXPECT_EQ(FirmwareFileLines("a\n\nb\n"), (QStringList { "a", "", "b" }));
    EXPECT_EQ(FirmwareFileLines("\xEF\xBB\xBF\xC5\x91\n"), (QStringList { QStringLiteral("ő") }));
    EXPECT_EQ(FirmwareFileLines("\xF5\n"), (QStringList { QStringLiteral("ő") }));
    // Quotes protect the delimiter, a doubled quote inside them stands for one quote, and each of
    // the two trailing commas yields an empty field, giving four fields.
    EXPECT_EQ(SplitStrictDelimited(QStringLiteral("a b,\"c,\"\"d\",,"), u','),
        (QStringList { "a b", "c,\"d", "", "" }));
}

TEST_F(FirmwareFile, FilesOnDiskLargerThanTheCapAreRefusedUnread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("big.rfw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is only sized one byte past the cap, never written, so its size alone must decide
    // the refusal.
    ASSERT_TRUE(file.resize(c_MaxFirmwareFileBytes + 1));
    file.close();
    TFirmwareCheck check = CheckFirmwareFileAt(path, QStringLiteral("Veridan IP"));
    EXPECT_EQ(check.Verdict, fvNotFirmware);
    EXPECT_EQ(check.Message, Tr(Texts::FirmwareFileTooLarge).arg(c_MaxFirmwareFileBytes));

    check = CheckFirmwareFileAt(folder.filePath(QStringLiteral("missing.rfw")), QStringLiteral("Veridan IP"));
    EXPECT_EQ(check.Verdict, fvNotFirmware);
    // A missing file is also fvNotFirmware; only the start of the message, with the argument left
    // empty, is compared, so the reason text is not pinned down.
    EXPECT_TRUE(check.Message.startsWith(Tr(Texts::FirmwareFileUnreadable).arg(QString())));
}
