#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// One message of the cloud link: 0x1A, the body (UTF-8 text starting with its
// two-letter tag "SR", "CM" or "ST"), two upper-case hexadecimal digits of the
// body's CRC-8 and 0x1B.
namespace CloudFrame {

constexpr char c_Start = 0x1A;
constexpr char c_End = 0x1B;
constexpr qsizetype c_CheckSize = 2;
// The CRC covers at most this many bytes; a longer body cannot be framed.
constexpr qsizetype c_MaxBodySize = 65535;

// The whole frame around _body; empty when the body is too long to be framed.
QByteArray Build(const QByteArray& _body);
// The two check digits of _body; empty when it is too long.
QByteArray Check(const QByteArray& _body);

} // namespace CloudFrame
