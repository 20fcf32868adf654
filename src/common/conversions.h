#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

// Pairs of upper-case hexadecimal digits to bytes; an odd last digit is a byte
// of its own. A character that is not an upper-case hexadecimal digit counts as 0.
QByteArray HexTextToBytes(const QString& _text);
QByteArray RawTextToBytes(const QByteArray& _text);
// 1-based byte position of the needle's UTF-8 bytes in the haystack's, or 0.
int Utf8Pos(const QString& _needle, const QString& _haystack);
void FillDelimitedList(QChar _delimiter, const QString& _text, QStringList& _list);
int VariantToIntDef(const QVariant& _value);
