// Password-protected archives in memory: what we write a standard reader opens, and what an archive
// may not hold (names leaving the folder, oversized or too many entries, the wrong password) is
// refused whole.
#include "files/encryptedzip.h"
#include "support/rawzip.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The archives built with RawZip below write the same password out in full. The wrong-password
// case is the only exception.
const QString c_Password = QStringLiteral("Secret1234Secret1234");

// A name filter that keeps every entry.
const auto c_All = [](const QString&) { return true; };

} // namespace

TEST(EncryptedZip, EntriesComeBackInOrderAndOnlyTheWantedOnesAreKept)
{
    // The entries cover a text starting with a BOM and ending in CRLF, 100000 repeated bytes, and
    // an empty entry, to show that both empty and large data come back byte for byte.
    const QList<TZipEntry> entries = { { "a.info", QByteArray("\xEF\xBB\xBFinfo\r\n") },
        { "properties.mds", QByteArray(100000, 'x') }, { "empty.mds", QByteArray() } };
    const std::optional<QByteArray> zip = BuildEncryptedZip(entries, c_Password);
    ASSERT_TRUE(zip);
    // Deflated: the repetitive entry shrinks.
    EXPECT_LT(zip->size(), 10000);

    const TZipReadResult all = ReadEncryptedZip(*zip, c_Password, c_All);
    ASSERT_EQ(all.Error, zeNone) << all.Detail.toStdString();
    ASSERT_EQ(all.Entries.size(), 3);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(all.Entries[i].Name, entries[i].Name);
        EXPECT_EQ(all.Entries[i].Data, entries[i].Data);
    }
    const TZipReadResult some
        = ReadEncryptedZip(*zip, c_Password, [](const QString& _name) { return _name.endsWith(".mds"); });
    ASSERT_EQ(some.Entries.size(), 2);
    EXPECT_EQ(some.Entries[0].Name, "properties.mds");
}

TEST(EncryptedZip, OurWriterRefusesNamesThatLeaveTheFolder)
{
    QString error;
    // The writer returns an empty optional and fills the error text instead of writing an entry
    // whose name climbs out of the folder.
    EXPECT_FALSE(BuildEncryptedZip({ { "../x.mds", "x" } }, c_Password, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(EncryptedZip, AStandardReaderOpensOurArchiveWithThePassword)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The test is skipped rather than failed when python3 is not on the PATH.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed; the interoperability check needs its zipfile module";
    QTemporaryDir dir;
    const QString path = dir.filePath("export.vdcfg");
    // The content mixes UTF-8 letters, a tab and CRLF with 5000 plain bytes, so any translation of
    // line ends or encoding would show up.
    const QByteArray content = "h\xC3\xA9t\tk\xC3\xB6z\r\n" + QByteArray(5000, 'y');
    const std::optional<QByteArray> zip = BuildEncryptedZip({ { "properties.mds", content } }, c_Password);
    ASSERT_TRUE(zip);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*zip);
    file.close();

    QProcess process;
    // The script checks that the entry has the encryption flag bit set and uses deflate, then
    // writes the decrypted bytes unchanged to stdout. The archive path and the password arrive as
    // arguments.
    process.start(python,
        { "-c",
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "info = z.getinfo('properties.mds')\n"
            "assert info.flag_bits & 1, 'not encrypted'\n"
            "assert info.compress_type == zipfile.ZIP_DEFLATED, info.compress_type\n"
            "sys.stdout.buffer.write(z.read('properties.mds', pwd=sys.argv[2].encode()))\n",
            path, c_Password });
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), content);
}

TEST(EncryptedZip, HostileArchivesAreRefusedWhole)
{
    const QByteArray good("fine");
    QList<TZipEntry> many;
    // The loop runs from 0 up to c_ZipMaxEntries inclusive, which makes one entry more than the
    // limit.
    for (int i = 0; i <= c_ZipMaxEntries; ++i)
        many.append({ QStringLiteral("e%1.mds").arg(i), good });
    const struct
    {
        const char* Case;
        QByteArray Archive;
        TZipError Error;
        const char* Detail;
    } cases[] = {
        { "parent folder", RawZip({ { "ok.mds", good }, { "../evil.mds", good } }, "Secret1234Secret1234"),
            zeUnsafeName, "../evil.mds" },
        { "sub folder", RawZip({ { "dir/evil.mds", good } }, "Secret1234Secret1234"), zeUnsafeName,
            "dir/evil.mds" },
        // The library reads a backslash as the folder separator of archives written on Windows.
        { "backslash", RawZip({ { "..\\evil.mds", good } }, "Secret1234Secret1234"), zeUnsafeName, nullptr },
        { "drive letter", RawZip({ { "C:evil.mds", good } }, "Secret1234Secret1234"), zeUnsafeName,
            "C:evil.mds" },
        { "oversized",
            RawZip({ { "big.mds", QByteArray(c_ZipMaxEntrySize + 1, '\0') } }, "Secret1234Secret1234"),
            zeEntryTooLarge, "big.mds" },
        { "too many", RawZip(many, "Secret1234Secret1234"), zeTooManyEntries, nullptr },
        { "wrong password", RawZip({ { "ok.mds", QByteArray(3000, 'a') } }, "another"), zeWrongPassword,
            nullptr },
        { "not an archive", QByteArray("PK\x03\x04 this is no archive at all"), zeDamaged, nullptr },
    };
    // Every case must come back with no entries at all. In the first case this includes ok.mds,
    // which sits beside the rejected name. Detail, where given, names the offending entry.
    for (const auto& c : cases) {
        const TZipReadResult result = ReadEncryptedZip(c.Archive, c_Password, c_All);
        EXPECT_EQ(result.Error, c.Error) << c.Case << ": " << result.Detail.toStdString();
        EXPECT_TRUE(result.Entries.isEmpty()) << c.Case;
        if (c.Detail) {
            EXPECT_EQ(result.Detail, QString::fromLatin1(c.Detail)) << c.Case;
        }
    }
}

TEST(EncryptedZip, AStreamedEntryOverTheLimitIsRefused)
{
    // Written without a size in its header: the limit must hold however the size becomes known.
    const QByteArray bytes = RawZip(
        { { "stream.mds", QByteArray(c_ZipMaxEntrySize + 4096, 'z') } }, "Secret1234Secret1234", false);
    const TZipReadResult result = ReadEncryptedZip(bytes, c_Password, c_All);
    EXPECT_EQ(result.Error, zeEntryTooLarge) << result.Detail.toStdString();
}

TEST(EncryptedZip, SafeNames)
{
    // Plain file names, with spaces and underscores, are accepted.
    for (const char* name : { "properties.mds", "VERIDAN SIA IP_3_PRO_WIFI.info" })
        EXPECT_TRUE(IsSafeZipEntryName(QString::fromUtf8(name))) << name;
    // Refused: an empty name, an absolute path, either separator, a bare "..", a "..", anywhere in
    // a name, a drive-style colon, and a control character.
    for (const char* name : { "", "/etc/passwd", "a/b", "a\\b", "..", "a..b", "c:x", "x\ny" })
        EXPECT_FALSE(IsSafeZipEntryName(QString::fromUtf8(name))) << name;
}
