/*
 * Build is checked against fixed hex frames, and must return empty for a body longer than
 * c_MaxBodySize. The splitter must return each body whether the stream comes byte by byte, in
 * pieces or whole. It must also report malformed frames, count check mismatches and drop what it
 * holds past its cap. The login helpers are checked for request text, session id and seed parsing,
 * the challenge answer, and which replies count as service failures or refusals.
 */
#include "support/qtprinters.h"
#include "transports/cloud/cloudframe.h"
#include "transports/cloud/cloudframesplitter.h"
#include "transports/cloud/cloudlogin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drains the splitter until nxNone, keeping only nxBody results, so malformed frames are skipped
// silently.
std::vector<QByteArray> Bodies(TCloudFrameSplitter& _splitter)
{
    std::vector<QByteArray> bodies;
    QByteArray body;
    TCloudFrameSplitter::TNext next;
    while ((next = _splitter.Next(body)) != TCloudFrameSplitter::nxNone)
        if (next == TCloudFrameSplitter::nxBody)
            bodies.push_back(body);
    return bodies;
}

} // namespace

TEST(CloudFrame, GoldenFrames)
{
    const struct
    {
        QByteArray Body;
        QByteArray Hex;
    } cases[] = {
        { "CMPROP => Version:HW_Description?\r\n",
            "1a434d50524f50203d3e2056657273696f6e3a48575f4465736372697074696f6e3f0d0a42381b" },
        { "CMOK", "1a434d4f4b42321b" },
        { "SRPING=90", "1a535250494e473d393044431b" },
        { "SRSID=1A2B3C4D", "1a53525349443d314132423343344445461b" },
    };
    for (const auto& c : cases) {
        // Compared as text, so the expected hex must be lower case, as toHex writes it.
        EXPECT_EQ(CloudFrame::Build(c.Body).toHex(), c.Hex) << c.Body.constData();
        TCloudFrameSplitter splitter;
        ASSERT_TRUE(splitter.Append(QByteArray::fromHex(c.Hex)));
        EXPECT_EQ(Bodies(splitter), std::vector<QByteArray> { c.Body });
        EXPECT_EQ(splitter.CheckMismatches(), 0u);
    }
    // One byte past the maximum body size must produce no frame at all.
    EXPECT_TRUE(CloudFrame::Build(QByteArray(CloudFrame::c_MaxBodySize + 1, 'x')).isEmpty());
}

TEST(CloudFrameSplitter, FramesSplitMergedOrLongAreWhole)
{
    const QByteArray longReply = "CM" + QByteArray(5000, 'a') + "\r\nOK\r\n";
    // A character of two bytes cut between reads stays one character.
    const QByteArray accented = QStringLiteral("CMNAME=Árvíztűrő\r\nOK\r\n").toUtf8();
    // The leading "noise" before the first frame must be skipped without producing a body.
    const QByteArray stream = "noise" + CloudFrame::Build("CMOK") + CloudFrame::Build(longReply)
        + CloudFrame::Build(accented) + CloudFrame::Build("STX=1");
    const std::vector<QByteArray> expected { "CMOK", longReply, accented, "STX=1" };
    // Pieces of 1 and 3 bytes cut frames, and the accented characters, at many points; the whole
    // stream arrives in a single Append.
    for (const qsizetype piece : { qsizetype(1), qsizetype(3), qsizetype(1024), stream.size() }) {
        SCOPED_TRACE(piece);
        TCloudFrameSplitter splitter;
        std::vector<QByteArray> bodies;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            ASSERT_TRUE(splitter.Append(stream.mid(at, piece)));
            for (QByteArray& body : Bodies(splitter))
                bodies.push_back(body);
        }
        EXPECT_EQ(bodies, expected);
        // No bytes may be left held once the last frame is complete.
        EXPECT_EQ(splitter.HeldBytes(), 0);
    }
}

TEST(CloudFrameSplitter, MalformedFramesAndTheCap)
{
    // Cap of 64 held bytes.
    TCloudFrameSplitter splitter(64);
    QByteArray body;
    // Too short to hold its check, then a frame whose check is wrong: taken, but counted.
    ASSERT_TRUE(splitter.Append(QByteArray("\x1a"
                                           "A\x1b",
                                    3)
        + "\x1a"
          "CMxyZZ\x1b"));
    EXPECT_EQ(splitter.Next(body), TCloudFrameSplitter::nxMalformed);
    EXPECT_EQ(splitter.Next(body), TCloudFrameSplitter::nxBody);
    // The last two bytes of "CMxyZZ" are taken as the check, so the body is "CMxy" and the wrong
    // check only raises the mismatch count.
    EXPECT_EQ(body, "CMxy");
    EXPECT_EQ(splitter.CheckMismatches(), 1u);
    // A start without an end is held up to the cap; beyond it everything goes.
    ASSERT_TRUE(splitter.Append("\x1a" + QByteArray(40, 'b')));
    EXPECT_EQ(splitter.Next(body), TCloudFrameSplitter::nxNone);
    // 41 held bytes plus 40 more makes 81, over the cap of 64, so Append returns false and drops
    // everything held.
    EXPECT_FALSE(splitter.Append(QByteArray(40, 'c')));
    EXPECT_EQ(splitter.HeldBytes(), 0);
    ASSERT_TRUE(splitter.Append(CloudFrame::Build("CMok")));
    EXPECT_EQ(splitter.Next(body), TCloudFrameSplitter::nxBody);
    EXPECT_EQ(body, "CMok");
    // Bytes that cannot start a frame are not held at all.
    ASSERT_TRUE(splitter.Append(QByteArray(60, 'n')));
    EXPECT_EQ(splitter.Next(body), TCloudFrameSplitter::nxNone);
    EXPECT_EQ(splitter.HeldBytes(), 0);
}

TEST(CloudLogin, RequestsAndReplies)
{
    // Fields are joined with commas, and the version gets a V prefix.
    EXPECT_EQ(CloudLogin::IdentifyRequest("00000000", QStringLiteral("3.0.0")),
        "SRID=CLIENT,00000000,VERIDAN,V3.0.0");
    EXPECT_EQ(CloudLogin::DeviceRequest(QStringLiteral("AA:BB")), "SRDEVID=AA:BB");
    EXPECT_EQ(CloudLogin::ParseSid("SRSID=1A2B3C4D"), std::optional<QByteArray>("1A2B3C4D"));
    // An id of four characters is rejected where eight are accepted, and any reply other than
    // SRSID gives nothing.
    EXPECT_EQ(CloudLogin::ParseSid("SRSID=1A2B"), std::nullopt);
    EXPECT_EQ(CloudLogin::ParseSid("SRSTATUS=1"), std::nullopt);

    const auto seeds = CloudLogin::ParseSeeds("SRDEVSEED=12345678,9ABCDEF0");
    ASSERT_TRUE(seeds);
    EXPECT_EQ(seeds->First, "12345678");
    EXPECT_EQ(seeds->Second, "9ABCDEF0");
    // A second seed of three characters makes the whole reply invalid.
    EXPECT_FALSE(CloudLogin::ParseSeeds("SRDEVSEED=12345678,9AB"));
    EXPECT_FALSE(CloudLogin::ParseSeeds("SRSTATUS=4"));
    // MD5(MD5("000:12345678") + ":9ABCDEF0"), both upper case.
    EXPECT_EQ(CloudLogin::ChallengeAnswer(QStringLiteral("000"), *seeds), "F34829D54D3B3AA6903D1DC258A6EE5D");
}

TEST(CloudLogin, ServiceFailuresAndRefusals)
{
    // Only service messages are judged: module data holding the same text is data.
    const struct
    {
        QByteArray Body;
        bool Failure;
    } failures[] = {
        { "SRSTATUS=0", false },
        { "SRSTATUS=2", true },
        { "SROPENECHO=FAILED", true },
        { "SRPING=90", false },
        { "CMSRSTATUS=1", false },
        { "CMPROP => X=SROPENECHO=FAILED", false },
        { "STSRSTATUS=3", false },
    };
    // Bodies prefixed CM or ST are module data and never count as failures, whatever text follows.
    for (const auto& c : failures)
        EXPECT_EQ(CloudLogin::IsServiceFailure(c.Body), c.Failure) << c.Body.constData();

    // The refusal depends on the step as well as the reply: SRSTATUS=1 means an unknown device
    // after SRDEVID but a refusal after SRCAUTH. A reply that is not a recognised status gives
    // rfNone.
    const struct
    {
        QByteArray Step;
        QByteArray Reply;
        CloudLogin::TRefusal Refusal;
    } refusals[] = {
        { "SRDEVID=AA", "SRSTATUS=4", CloudLogin::rfUnknownDevice },
        { "SRDEVID=AA", "SRSTATUS=1", CloudLogin::rfUnknownDevice },
        { "SRCAUTH=AB", "SRSTATUS=1", CloudLogin::rfRefused },
        { "SROPENECHO=CM", "SROPENECHO=FAILED", CloudLogin::rfModuleOffline },
        { "SROPENECHO=CM", "SRSTATUS=2", CloudLogin::rfModuleBusy },
        { "SROPENECHO=CM", "SRSTATUS=3", CloudLogin::rfModuleBusy },
        { "SROPEN=ST", "SRSTATUS=9", CloudLogin::rfOther },
        { "SRID=CLIENT", "SRSOMETHING", CloudLogin::rfNone },
    };
    for (const auto& c : refusals)
        EXPECT_EQ(CloudLogin::RefusalOf(c.Step, c.Reply), c.Refusal)
            << c.Step.constData() << " " << c.Reply.constData();
}
