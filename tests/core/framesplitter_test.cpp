#include "core/framesplitter.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* _hex)
{
    return QByteArray::fromHex(_hex);
}

struct TSplitCase
{
    const char* Name;
    TSplitMode Mode;
    QByteArray Input;
    QStringList Frames;
    QByteArray Rest;
};

void PrintTo(const TSplitCase& _case, std::ostream* _os)
{
    *_os << _case.Name;
}

class FrameSplitterGolden : public ::testing::TestWithParam<TSplitCase>
{
};

TEST_P(FrameSplitterGolden, CutsFramesAndKeepsTheRest)
{
    const TSplitCase& c = GetParam();
    QByteArray buffer = c.Input;
    const TSplitResult result = SplitFrames(c.Mode, buffer, 6);
    EXPECT_EQ(result.Frames, c.Frames);
    EXPECT_EQ(buffer.toHex(), c.Rest.toHex());
}

const TSplitCase c_Cases[] = {
    // "\r\nOK\r\n" alone: plain success.
    { "BareSuccess", smData, Hex("0d0a4f4b0d0a"), { QString() }, {} },
    // abc OK def OK in one chunk.
    { "TwoReplies", smData, Hex("6162630d0a4f4b0d0a6465660d0a4f4b0d0a"), { "abc", "def" }, {} },
    // xyz ERROR: the text goes with the marker.
    { "ErrorSwallowsText", smData, Hex("78797a0d0a4552524f520d0a"), { "#ERROR#0#" }, {} },
    // ab\r\nO: no marker yet.
    { "PartialSuccess", smData, Hex("61620d0a4f"), {}, Hex("61620d0a4f") },
    // \r\nERRO without R\r\n: held until all nine bytes are in.
    { "PartialError", smData, Hex("0d0a4552524f"), {}, Hex("0d0a4552524f") },
    // A multi-line reply stays one frame.
    { "MultiLine", smData, Hex("613d310d0a623d320d0a4f4b0d0a"), { "a=1\r\nb=2" }, {} },
    // Two information frames and an unfinished third.
    { "Information", smInformation, Hex("6162036364036566"), { "ab", "cd" }, Hex("6566") },
    // A leading ETX is dropped and ends the pass.
    { "InformationLeadingEtx", smInformation, Hex("03616203"), {}, Hex("616203") },
    // CR-terminated lines; the LF after a CR starts the next frame.
    { "LogLines", smLog, Hex("610d0a620d63"), { "a", "\nb" }, Hex("63") },
    // The innermost brace pair wins; bytes before it go.
    { "StatusBraces", smStatus, Hex("787b617b627d7b63"), { "b" }, Hex("7b63") },
};

INSTANTIATE_TEST_SUITE_P(Golden, FrameSplitterGolden, ::testing::ValuesIn(c_Cases),
    [](const ::testing::TestParamInfo<TSplitCase>& _info) { return std::string(_info.param.Name); });

TEST(FrameSplitter, ReplyArrivingInChunksCompletesOnTheLastByte)
{
    QByteArray buffer = Hex("61620d0a4f");
    EXPECT_TRUE(SplitFrames(smData, buffer, 6).Frames.isEmpty());
    buffer.append(Hex("4b0d0a"));
    EXPECT_EQ(SplitFrames(smData, buffer, 6).Frames, QStringList { "ab" });
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(FrameSplitter, InvalidUtf8BecomesReplacementCharacters)
{
    QByteArray buffer = Hex("ff0d0a4f4b0d0a");
    const QStringList frames = SplitFrames(smData, buffer, 6).Frames;
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.at(0), QString(QChar::ReplacementCharacter));
}

} // namespace
