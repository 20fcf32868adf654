/*
 * Cuts complete frames out of a channel's work buffer by split mode and removes the consumed
 * bytes, leaving any incomplete tail for the next call. Data mode ends a reply at "\r\nOK\r\n" and
 * turns an error marker into c_ErrorFrame. Information mode splits at byte 0x03, log mode at
 * carriage returns, and status mode takes the text between braces. Frames and log lines come back
 * together in a TSplitResult for the caller to log and queue.
 */
#include "core/framesplitter.h"

namespace {

const char c_Success[] = "\r\nOK\r\n"; // 6 bytes
const char c_ErrorHead[] = "\r\nERRO"; // the first 6 of "\r\nERROR\r\n"
constexpr int c_SuccessLength = 6;
constexpr int c_ErrorLength = 9;

QString Prefix(uint16_t _index)
{
    return QStringLiteral("Index = %1, ").arg(_index);
}

void SplitData(QByteArray& _buffer, uint16_t _index, TSplitResult& _result)
{
    int consumed = 0;
    for (;;) {
        const char* data = _buffer.constData() + consumed;
        const int size = _buffer.size() - consumed;
        int position = -1;
        bool isError = false;
        // A marker is only recognised once its first six bytes are buffered.
        for (int i = 0; i < size - 5; ++i) {
            if (data[i] != '\r')
                continue;
            if (memcmp(data + i, c_Success, c_SuccessLength) == 0) {
                position = i;
                break;
            }
            // Only these six bytes are compared; once nine bytes are buffered, all nine are
            // consumed.
            if (memcmp(data + i, c_ErrorHead, 6) == 0) {
                position = i;
                isError = true;
                break;
            }
        }
        if (position < 0)
            break;
        if (isError) {
            // Hold a partly received error marker until all nine bytes are in,
            // so its tail is never taken for the start of the next reply.
            if (size - position < c_ErrorLength)
                break;
            // Any bytes before the error marker are discarded with it: "abc\r\nERROR\r\n" gives
            // one error frame and consumes 12 bytes.
            _result.Frames.append(QString::fromLatin1(c_ErrorFrame));
            _result.LogLines.append(Prefix(_index) + QStringLiteral("Data =  #ERROR#0#"));
            consumed += position + c_ErrorLength;
        } else {
            // The frame is the bytes before the marker, decoded as UTF-8; the logged BufferSize is
            // what remains after this frame.
            const QString frame = QString::fromUtf8(data, position);
            consumed += position + c_SuccessLength;
            _result.Frames.append(frame);
            _result.LogLines.append(Prefix(_index)
                + QStringLiteral("Read %1 bytes, BufferSize = %2")
                      .arg(position)
                      .arg(_buffer.size() - consumed));
        }
    }
    if (consumed > 0)
        _buffer.remove(0, consumed);
}

void SplitInformation(QByteArray& _buffer, uint16_t _index, TSplitResult& _result)
{
    int first = _buffer.indexOf('\x03');
    if (first < 0)
        return;
    if (first + 1 < _buffer.size() && _buffer.at(first + 1) == '\x03')
        _result.LogLines.append(Prefix(_index) + QStringLiteral("garbage #3 found"));
    // A leading 0x03 costs one call. Example: "ab\x03\x03cd\x03" gives "ab" and leaves
    // "\x03cd\x03". The next call drops that 0x03, and the one after yields "cd".
    if (first == 0) {
        _result.LogLines.append(Prefix(_index) + QStringLiteral("clean garbage #3.."));
        _buffer.remove(0, 1);
        return;
    }
    int consumed = 0;
    // The loop stops at an empty frame (two adjacent 0x03), consuming only up to the first of
    // them.
    while (first > consumed) {
        const QString frame = QString::fromUtf8(_buffer.constData() + consumed, first - consumed);
        _result.Frames.append(frame);
        _result.LogLines.append(Prefix(_index) + QStringLiteral("Read %1 bytes").arg(first - consumed));
        consumed = first + 1;
        first = _buffer.indexOf('\x03', consumed);
        if (first < 0)
            break;
    }
    _buffer.remove(0, consumed);
}

void SplitLog(QByteArray& _buffer, TSplitResult& _result)
{
    int consumed = 0;
    // Only CR ends a frame, and a following LF stays in the next one: "a\r\nb\r" gives "a" and
    // "\nb". Consecutive CRs give empty frames.
    for (int cr = _buffer.indexOf('\r'); cr >= 0; cr = _buffer.indexOf('\r', consumed)) {
        _result.Frames.append(QString::fromUtf8(_buffer.constData() + consumed, cr - consumed));
        consumed = cr + 1;
    }
    _buffer.remove(0, consumed);
}

void SplitStatus(QByteArray& _buffer, TSplitResult& _result)
{
    int consumed = 0;
    for (;;) {
        const int open = _buffer.indexOf('{', consumed);
        if (open < 0)
            break;
        const int close = _buffer.indexOf('}', open);
        if (close < 0)
            break;
        // The frame starts after the last '{' before the '}', so "{a{b}" gives "b". Bytes before
        // the opening brace are consumed along with it.
        const int lastOpen = _buffer.lastIndexOf('{', close);
        _result.Frames.append(QString::fromUtf8(_buffer.constData() + lastOpen + 1, close - lastOpen - 1));
        consumed = close + 1;
    }
    _buffer.remove(0, consumed);
}

} // namespace

TSplitResult SplitFrames(TSplitMode _mode, QByteArray& _buffer, uint16_t _index)
{
    TSplitResult result;
    // A mode outside these four leaves the buffer untouched and returns an empty result.
    switch (_mode) {
    case smData:
        SplitData(_buffer, _index, result);
        break;
    case smInformation:
        SplitInformation(_buffer, _index, result);
        break;
    case smLog:
        SplitLog(_buffer, result);
        break;
    case smStatus:
        SplitStatus(_buffer, result);
        break;
    }
    return result;
}
