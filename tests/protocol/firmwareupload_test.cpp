/*
 * Tests the firmware upload, first through the helpers that build the block, size and checksum
 * requests and choose the block length and rewind point. It then runs whole uploads through the
 * data slot. A job carries the image as hexadecimal text, and the slot sends it in blocks
 * addressed by byte offset, followed by the size and then the checksum. When a block is refused,
 * the slot goes back to an earlier page. Image builds test images, Addresses pulls the block
 * addresses out of the recorded requests, and WaitEnded waits until an outcome is set and no job
 * is left.
 */
#include "common/crc.h"
#include "protocol/firmwareblocks.h"
#include "support/dataslotfixture.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// An image of _chars hexadecimal digits.
QString Image(int _chars)
{
    QString text;
    // Stepping by 7 modulo 16 visits all sixteen digits before repeating, so the text is valid hex
    // of any length.
    for (int i = 0; i < _chars; ++i)
        text += QChar(u"0123456789ABCDEF"[(i * 7) % 16]);
    return text;
}

TJob Upload(const QString& _image)
{
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = _image;
    job.ProgressbarText = QStringLiteral("uploading");
    return job;
}

// The address of each block request, in the order sent.
QStringList Addresses(const QStringList& _requests)
{
    QStringList addresses;
    // Matches only block writes, so the size and checksum requests are left out.
    static const QRegularExpression block(QStringLiteral("^PROP => FLASH:WR=([0-9A-F]{8})\\|"));
    for (const QString& request : _requests)
        if (const auto match = block.match(request); match.hasMatch())
            addresses.append(match.captured(1));
    return addresses;
}

class FirmwareUploadJob : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        // The wait for the restart is bounded; here nothing restarts, so it ends at its bound.
        m_Slot->SetTimeOutDivisor(200);
    }
    bool WaitEnded(int _ms = 20000)
    {
        // The 20 s default leaves room for a whole upload, including the bounded wait for a
        // restart that never comes.
        return QTest::qWaitFor([this] { return m_Slot->LastOutcome() != joNone && !m_Slot->HasJob(); }, _ms);
    }
};

} // namespace

TEST(FirmwareBlocks, GoldenRequests)
{
    // CRC-16/XMODEM of the characters 123456789 is 0x31C3 (12739).
    EXPECT_EQ(FirmwareBlockRequest(0x200, QStringLiteral("123456789")),
        QStringLiteral("PROP => FLASH:WR=00000100|123456789|31C3"));
    EXPECT_EQ(FirmwareBlockRequest(0, QStringLiteral("0A")),
        QStringLiteral("PROP => FLASH:WR=00000000|0A|")
            + QString::number(Crc16Xmodem(QByteArray("0A")), 16).toUpper().rightJustified(4, u'0'));
    // 0x1FFFFFFE halves to 0FFFFFFF, which still fits the eight-digit field.
    EXPECT_EQ(FirmwareBlockRequest(0x1FFFFFFE, QStringLiteral("00")).left(26),
        QStringLiteral("PROP => FLASH:WR=0FFFFFFF|"));
    // The image's checksum is over its bytes: 313233343536373839 decodes to 123456789.
    EXPECT_EQ(FirmwareChecksumRequest(QStringLiteral("313233343536373839")),
        QStringLiteral("PROP => FLASH:FWCRC=12739"));
    // 3000 characters are 1500 bytes.
    EXPECT_EQ(FirmwareSizeRequest(Image(3000)), QStringLiteral("PROP => FLASH:FWSIZ=1500"));
    // Block length counts characters: 1024 on USB, and 256 on every other mode listed.
    EXPECT_EQ(FirmwareBlockLength(cmUSB), 1024);
    for (const TConnectionMode mode : { cmUDP, cmQOR, cmOrbiton, cmMarvikApi })
        EXPECT_EQ(FirmwareBlockLength(mode), 256);
    // The rewind point is the largest multiple of 8192 strictly below the offset. So 10240 and
    // 8193 give 8192, while 8192 itself and 256 give 0.
    EXPECT_EQ(FirmwareRewindOffset(10240), 8192);
    EXPECT_EQ(FirmwareRewindOffset(8192), 0);
    EXPECT_EQ(FirmwareRewindOffset(8193), 8192);
    EXPECT_EQ(FirmwareRewindOffset(256), 0);
}

TEST_F(FirmwareUploadJob, BlocksInOrderThenSizeAndChecksum)
{
    struct TCase
    {
        TConnectionMode Mode;
        int Blocks;
        int Last;
    };
    // In 256-character blocks, 3000 characters make 11 full blocks and a last one of 3000 − 2816 =
    // 184. In 1024-character blocks they make two full blocks and a last one of 952.
    for (const TCase& c : { TCase { cmUDP, 12, 184 }, TCase { cmUSB, 3, 952 } }) {
        SCOPED_TRACE(int(c.Mode));
        m_Context.SetMode(c.Mode);
        m_Connector->ClearRequests();
        // When each request reached the module: after an accepted block it gets 30 ms to itself.
        std::mutex lock;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        // The arrival times are guarded by the mutex because both the responder and the test body
        // touch them.
        m_Connector->SetResponder([&](const QString&) {
            std::lock_guard guard(lock);
            arrivals.push_back(std::chrono::steady_clock::now());
            return std::vector { TScriptedConnector::Ok(QString()) };
        });
        const QString image = Image(3000);
        Submit(Upload(image));
        ASSERT_TRUE(WaitEnded());
        EXPECT_EQ(m_Slot->LastOutcome(), joSucceeded);
        const QStringList requests = m_Connector->Requests();
        // One request per block, then the size and the checksum.
        ASSERT_EQ(requests.size(), c.Blocks + 2);
        const int length = c.Mode == cmUSB ? 1024 : 256;
        for (int i = 0; i < c.Blocks; ++i) {
            const QString block = image.mid(i * length, length);
            EXPECT_EQ(requests.at(i), FirmwareBlockRequest(i * length, block) + QStringLiteral("\r\n"));
            EXPECT_EQ(Addresses({ requests.at(i) }).value(0),
                QString::number(i * length / 2, 16).toUpper().rightJustified(8, u'0'));
        }
        EXPECT_EQ(image.mid((c.Blocks - 1) * length).size(), c.Last);
        EXPECT_EQ(requests.at(c.Blocks), QStringLiteral("PROP => FLASH:FWSIZ=1500\r\n"));
        // The checksum over the image's text, with the second argument false, must match the last
        // request sent.
        EXPECT_EQ(requests.at(c.Blocks + 1),
            QStringLiteral("PROP => FLASH:FWCRC=%1\r\n").arg(Crc16XmodemOfText(image, false)));
        EXPECT_EQ(m_Slot->MessageType(), mtNone);
        std::lock_guard guard(lock);
        ASSERT_EQ(arrivals.size(), size_t(c.Blocks + 2));
        // Gap i lies between requests i−1 and i, so the loop covers the pause after every block,
        // including the one between the last block and the size request.
        for (int i = 1; i <= c.Blocks; ++i)
            EXPECT_GE(arrivals.at(i) - arrivals.at(i - 1), 30ms) << "after block " << i;
    }
}

TEST_F(FirmwareUploadJob, RefusedBlockRewindsToItsPageAndFirstBlockRefusalEnds)
{
    // The block at offset 10240 (address 1400) is refused once.
    std::atomic<bool> refused { false };
    m_Connector->SetResponder([&refused](const QString& _request) {
        // exchange returns the old value, so only the first request for address 1400 is refused
        // and its resend is accepted.
        if (_request.startsWith(QStringLiteral("PROP => FLASH:WR=00001400|")) && !refused.exchange(true))
            return std::vector { TScriptedConnector::Error() };
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    // 12288 characters in 256-character blocks make 48 blocks. Block 40 starts at offset 10240,
    // which is address 10240 / 2 = 0x1400.
    Submit(Upload(Image(12288)));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(m_Slot->LastOutcome(), joSucceeded);
    const QStringList addresses = Addresses(m_Connector->Requests());
    // 48 blocks, the refused one, and the eight blocks from 8192 to 10240 again.
    ASSERT_EQ(addresses.size(), 48 + 1 + 8);
    // After the refusal at index 40, the upload rewinds to offset 8192 (address 1000). It resends
    // eight blocks up to 10240 and reaches 1400 again at index 49. The last block, at offset
    // 12032, has address 1780.
    EXPECT_EQ(addresses.at(40), QStringLiteral("00001400"));
    EXPECT_EQ(addresses.at(41), QStringLiteral("00001000"));
    EXPECT_EQ(addresses.at(49), QStringLiteral("00001400"));
    EXPECT_EQ(addresses.last(), QStringLiteral("00001780"));

    // A module that refuses the very first block ends the upload with the write failure.
    m_Connector->ClearRequests();
    m_Connector->SetResponder([](const QString&) { return std::vector { TScriptedConnector::Error() }; });
    m_Slot->SetMessageType(mtNone);
    Submit(Upload(Image(1024)));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(m_Slot->LastOutcome(), joFailed);
    // The refusal of the very first block ends the job after a single request.
    EXPECT_EQ(m_Connector->RequestCount(), 1);
    EXPECT_EQ(m_Slot->MessageType(), mtError);
}

TEST_F(FirmwareUploadJob, RefusedChecksumFailsAndCancelIsNeverSuccess)
{
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.startsWith(QStringLiteral("PROP => FLASH:FWCRC=")))
            return std::vector { TScriptedConnector::Error() };
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    // 512 characters make two blocks, followed by the size and the checksum; the refused checksum
    // fails the job with an error message.
    Submit(Upload(Image(512)));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(m_Slot->LastOutcome(), joFailed);
    EXPECT_EQ(m_Slot->MessageType(), mtError);

    // Cancelled after the fifth block: nothing more goes out, and the outcome says cancelled.
    m_Connector->ClearRequests();
    m_Slot->SetMessageType(mtNone);
    m_Connector->SetResponder([this](const QString&) {
        // Cancel is set while the fifth request is being answered, so at most one more request
        // follows.
        if (m_Connector->RequestCount() == 5)
            m_Slot->SetCancel(true);
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    Submit(Upload(Image(256 * 20)));
    TJobOutcome reported = joNone;
    // m_Handle is the handle Submit stored; its ended signal carries the outcome.
    QObject::connect(
        m_Handle.get(), &TJobHandle::ended, [&reported](TJobOutcome _outcome) { reported = _outcome; });
    ASSERT_TRUE(QTest::qWaitFor([&reported] { return reported != joNone; }, 20000));
    EXPECT_EQ(reported, joCancelled);
    EXPECT_LE(m_Connector->RequestCount(), 6);
    for (const QString& request : m_Connector->Requests())
        EXPECT_TRUE(request.startsWith(QStringLiteral("PROP => FLASH:WR="))) << request.toStdString();
    EXPECT_FALSE(m_Succeeded);
    // A cancelled upload shows no message.
    EXPECT_EQ(m_Slot->MessageType(), mtNone);
}
