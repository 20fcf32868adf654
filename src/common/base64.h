#pragma once

#include <QByteArray>

#include <optional>

// Standard alphabet with '=' padding, no line breaks. The peers work with
// 16-bit lengths: input or output beyond 65,535 bytes is refused (empty).
std::optional<QByteArray> Base64EncodeBytes(const QByteArray& _bytes);
// Groups of four characters; anything past the last whole group is ignored.
// A character outside the alphabet (or '=' out of place) refuses the input.
std::optional<QByteArray> Base64DecodeBytes(const QByteArray& _text);
