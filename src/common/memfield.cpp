/*
 * TMemField holds a column's description and hooks, while the values live in the owning TMemTable.
 * Reads go through the table's ReadField and writes through its WriteField, each with the field's
 * index. A change of visibility or label notifies the table. The As getters convert whatever
 * variant the table returns, and string values are parsed with MemValueFromText.
 */
#include "common/memfield.h"

#include "common/memtable.h"

#include <cmath>
#include <limits>

// Only string fields keep a size. A size of zero or less, or any other type, gives 0, which means
// no limit.
TMemField::TMemField(TMemTable& _table, int _index, const QString& _name, TMemFieldType _type, int _size)
    : m_Table(_table)
    , m_Index(_index)
    , m_FieldName(_name)
    , m_DataType(_type)
    , m_Size(_type == ftString && _size > 0 ? _size : 0)
{ }

void TMemField::SetVisible(bool _visible)
{
    // An unchanged value skips the layout notification; SetDisplayLabel notifies even when the
    // label is the same.
    if (m_Visible == _visible)
        return;
    m_Visible = _visible;
    m_Table.FieldLayoutChanged();
}

void TMemField::SetDisplayLabel(const QString& _label)
{
    m_DisplayLabel = _label;
    m_Table.FieldLayoutChanged();
}

QVariant TMemField::Value() const
{
    return m_Table.ReadField(m_Index);
}

int TMemField::AsInteger() const
{
    const QVariant value = Value();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toInt();
    case QMetaType::Double: {
        // Rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN, infinity and values
        // outside the int range become 0.
        const double number = std::round(value.toDouble());
        if (!std::isfinite(number) || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return 0;
        return int(number);
    }
    case QMetaType::QString:
        // Blanks are trimmed first. toInt fails on text such as "12.5" or "abc", which then reads
        // as 0.
        return value.toString().trimmed().toInt();
    default:
        return 0;
    }
}

double TMemField::AsFloat() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QString) {
        QVariant number;
        QString error;
        // A string is parsed as float text, and text that does not parse reads as 0.0.
        return MemValueFromText(ftFloat, 0, value.toString(), number, error) ? number.toDouble() : 0.0;
    }
    return value.toDouble();
}

bool TMemField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QString) {
        QVariant flag;
        QString error;
        // Text reads as true only when it parses as a boolean and the parsed value is true.
        return MemValueFromText(ftBoolean, 0, value.toString(), flag, error) && flag.toBool();
    }
    return value.toBool();
}

QDateTime TMemField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QString) {
        QVariant stamp;
        QString error;
        return MemValueFromText(ftDateTime, 0, value.toString(), stamp, error) ? stamp.toDateTime()
                                                                               : QDateTime();
    }
    return value.toDateTime();
}

QByteArray TMemField::AsBytes() const
{
    const QVariant value = Value();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    // Any other value becomes the UTF-8 bytes of its text form; null gives empty bytes through its
    // empty text.
    return MemValueText(value).toUtf8();
}

QString TMemField::DisplayText() const
{
    // When set, the get-text function's result replaces the text form entirely.
    if (m_OnGetText)
        return m_OnGetText(*this);
    return AsString();
}

bool TMemField::SetValue(const QVariant& _value)
{
    return m_Table.WriteField(m_Index, _value);
}

bool TMemField::SetAsString(const QString& _text)
{
    return m_Table.WriteField(m_Index, QVariant(_text));
}
