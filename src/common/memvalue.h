#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>

enum TMemFieldType : uint8_t { ftString, ftInteger, ftFloat, ftBoolean, ftDateTime, ftBlob };

// Values of a memory table are held in their stored form: QString for ftString, int for ftInteger,
// double for ftFloat, bool for ftBoolean, QDateTime for ftDateTime, QByteArray for ftBlob. Null is an
// invalid QVariant; an empty string or blob is stored as null, so "empty" has one representation.
//
// The text form is locale-independent (decimal point, ISO date-time, "True"/"False") so a file written
// on one machine loads on any other; reading also accepts the default locale's number and date forms.

// Converts any value to the stored form of the type. Strings longer than _size (when _size > 0) are cut
// to _size characters. False, with _error set, when the value does not convert.
bool MemValueFromVariant(
    TMemFieldType _type, int _size, const QVariant& _value, QVariant& _stored, QString& _error);
bool MemValueFromText(TMemFieldType _type, int _size, QStringView _text, QVariant& _stored, QString& _error);
QString MemValueText(const QVariant& _stored);
// Orders two stored values of one type; null sorts before every value.
int MemValueCompare(const QVariant& _left, const QVariant& _right);
QString MemFieldTypeName(TMemFieldType _type);
