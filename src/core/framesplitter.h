#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// How a channel cuts its byte stream into frames.
enum TSplitMode : uint8_t { smLog = 0, smStatus = 1, smData = 2, smInformation = 3 };

// Result of one splitter pass: the frames cut, oldest first, and the log lines
// the pass wants written (the splitter itself stays free of side effects so it
// can be tested with golden frames and fuzzed).
struct TSplitResult
{
    QStringList Frames;
    QStringList LogLines;
};

// The frame a module-side refusal turns into.
inline constexpr const char* c_ErrorFrame = "#ERROR#0#";

// Cuts every complete frame from the front of _buffer, removing the consumed
// bytes; what is left is an incomplete frame waiting for more bytes.
TSplitResult SplitFrames(TSplitMode _mode, QByteArray& _buffer, uint16_t _index);
