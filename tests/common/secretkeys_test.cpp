/*
 * Tests TSecretKeys, which keeps a pin key and a debug-line key in process-wide state with 16-byte
 * defaults, setters, Reset and LoadFromIni. The fixture resets that state before and after every
 * test so that one test's keys never reach the next, and WriteIni writes each ini file under a
 * fresh name in a temporary directory. The tests check the defaults, that the debug-line key
 * follows the pin key until it is set itself, that keys of the wrong size and malformed or missing
 * ini values change nothing, and that readers on other threads only ever see one of the keys that
 * were set.
 */
#include "common/secretkeys.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Two different keys of 16 bytes each, built from 32 hex digits.
const QByteArray c_KeyA = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray c_KeyB = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

class SecretKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        TSecretKeys::Reset();
    }
    void TearDown() override { TSecretKeys::Reset(); }

    QString WriteIni(const QByteArray& _content)
    {
        // A new name each time: the settings layer caches files it has read.
        const QString fileName = m_Dir.filePath(QStringLiteral("keys%1.ini").arg(++m_Files));
        QFile file(fileName);
        // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(_content);
        return fileName;
    }

    QTemporaryDir m_Dir;
    int m_Files = 0;
};

} // namespace

TEST_F(SecretKeysTest, DefaultsAreSixteenBytesAndShared)
{
    EXPECT_EQ(TSecretKeys::DefaultPinKey().size(), 16);
    EXPECT_EQ(TSecretKeys::PinKey(), TSecretKeys::DefaultPinKey());
    EXPECT_EQ(TSecretKeys::DebugLineKey(), TSecretKeys::PinKey());
}

TEST_F(SecretKeysTest, DebugLineKeyFollowsThePinKeyUntilSetItself)
{
    TSecretKeys::SetPinKey(c_KeyA);
    EXPECT_EQ(TSecretKeys::DebugLineKey(), c_KeyA);
    TSecretKeys::SetDebugLineKey(c_KeyB);
    EXPECT_EQ(TSecretKeys::DebugLineKey(), c_KeyB);
    EXPECT_EQ(TSecretKeys::PinKey(), c_KeyA);
    TSecretKeys::Reset();
    EXPECT_EQ(TSecretKeys::DebugLineKey(), TSecretKeys::DefaultPinKey());
}

TEST_F(SecretKeysTest, KeysOfAnotherSizeAreIgnored)
{
    TSecretKeys::SetPinKey(c_KeyA.left(15));
    TSecretKeys::SetDebugLineKey(c_KeyA + c_KeyA);
    EXPECT_EQ(TSecretKeys::PinKey(), TSecretKeys::DefaultPinKey());
    EXPECT_EQ(TSecretKeys::DebugLineKey(), TSecretKeys::DefaultPinKey());
}

TEST_F(SecretKeysTest, ReadsTheSecuritySection)
{
    // Pin.Key in the [UI] section is ignored; upper-case hex in [Security] is accepted.
    TSecretKeys::LoadFromIni(WriteIni("[UI]\nPin.Key=0f0e0d0c0b0a09080706050403020100\n"
                                      "[Security]\nPin.Key=00112233445566778899AABBCCDDEEFF\n"));
    EXPECT_EQ(TSecretKeys::PinKey(), c_KeyA);
    EXPECT_EQ(TSecretKeys::DebugLineKey(), c_KeyA);

    // A file with only DebugLine.Key leaves the pin key as it was loaded before.
    TSecretKeys::LoadFromIni(WriteIni("[Security]\nDebugLine.Key=0f0e0d0c0b0a09080706050403020100\n"));
    EXPECT_EQ(TSecretKeys::PinKey(), c_KeyA);
    EXPECT_EQ(TSecretKeys::DebugLineKey(), c_KeyB);
}

TEST_F(SecretKeysTest, MalformedOrMissingValuesChangeNothing)
{
    TSecretKeys::SetPinKey(c_KeyA);
    // Each entry must leave the pin key unchanged: 31 or 34 digits, a non-hex digit, an empty
    // value, a missing key and an empty file. A file that does not exist is checked afterwards.
    const char* const bad[] = {
        "[Security]\nPin.Key=00112233445566778899aabbccddeef\n", // 31 digits
        "[Security]\nPin.Key=00112233445566778899aabbccddeeff00\n", // 34 digits
        "[Security]\nPin.Key=00112233445566778899aabbccddeefg\n",
        "[Security]\nPin.Key=\n",
        "[Security]\n",
        "",
    };
    for (const char* content : bad) {
        SCOPED_TRACE(content);
        TSecretKeys::LoadFromIni(WriteIni(content));
        EXPECT_EQ(TSecretKeys::PinKey(), c_KeyA);
    }
    TSecretKeys::LoadFromIni(m_Dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(TSecretKeys::PinKey(), c_KeyA);
}

TEST_F(SecretKeysTest, ReadersSeeWholeKeysWhileAnotherThreadSetsThem)
{
    TSecretKeys::SetPinKey(c_KeyA);
    TSecretKeys::SetDebugLineKey(c_KeyB);
    std::atomic<bool> torn { false };
    std::atomic<bool> stop { false };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QByteArray pin = TSecretKeys::PinKey();
                const QByteArray line = TSecretKeys::DebugLineKey();
                // The writer only ever sets c_KeyA or c_KeyB, so any other value read means a key
                // was seen half written.
                if ((pin != c_KeyA && pin != c_KeyB) || (line != c_KeyA && line != c_KeyB))
                    torn = true;
            }
        });
    // Each pass swaps both keys, so reads overlap with writes over many iterations.
    for (int i = 0; i < 2000; ++i) {
        TSecretKeys::SetPinKey(i % 2 ? c_KeyA : c_KeyB);
        TSecretKeys::SetDebugLineKey(i % 2 ? c_KeyB : c_KeyA);
    }
    // Readers stop and are joined before torn is read, so every read they made has been counted.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(torn.load());
}
