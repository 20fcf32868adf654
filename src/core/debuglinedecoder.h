#pragma once

#include <QByteArray>
#include <QString>

// The way back for support staff: returns the log text (one line or a whole
// file) with every enciphered debug message ("@@ " followed by upper-case
// hexadecimal digits up to the end of its line, at the start of the line or
// after a " | " column separator) replaced by its clear text, written as the
// logger writes debug lines in expert mode. A message that does not decipher
// under the key (digits not in whole 16-byte blocks) is left as it is.
QString DecodeDebugLines(const QString& _text, const QByteArray& _key);
