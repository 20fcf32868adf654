#pragma once

#include "common/memvalue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class TMemTable;

// One named, typed column of a TMemTable. Reads and writes go to the table's active record: the record
// being edited or inserted, else the current row (inside a filter or a calculation: the record being
// evaluated). Writes need the table in edit or insert state; a failed write returns false and leaves the
// reason in the table's LastError().
class TMemField
{
public:
    // Runs after every assignment to the field, equal value or not. It may assign other fields; the
    // caller's own flags decide when it should do nothing.
    using TChangeHandler = std::function<void(TMemField& _sender)>;
    // Computes a calculated field from the other fields of the record being shown.
    using TCalcFunction = std::function<QVariant(const TMemTable& _table)>;
    // Text shown in a grid in place of the plain text form.
    using TGetTextFunction = std::function<QString(const TMemField& _sender)>;

    TMemField(TMemTable& _table, int _index, const QString& _name, TMemFieldType _type, int _size);
    TMemField(const TMemField&) = delete;
    TMemField& operator=(const TMemField&) = delete;

    TMemTable& Table() const { return m_Table; }
    int Index() const { return m_Index; }
    const QString& FieldName() const { return m_FieldName; }
    TMemFieldType DataType() const { return m_DataType; }
    // Maximal length of a string field in characters; 0 for no limit and for other types.
    int Size() const { return m_Size; }
    bool Calculated() const { return bool(m_CalcFunction); }

    // Hidden fields are neither shown in grids nor written to memory-table files.
    bool Visible() const { return m_Visible; }
    void SetVisible(bool _visible);
    // Read-only fields are not editable in grids; code may still assign them.
    bool ReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool _readOnly) { m_ReadOnly = _readOnly; }
    QString DisplayLabel() const { return m_DisplayLabel.isEmpty() ? m_FieldName : m_DisplayLabel; }
    void SetDisplayLabel(const QString& _label);
    // The mark of the field (for properties: 1 read and written, 0 derived, 11 and 10 locked).
    int Tag() const { return m_Tag; }
    void SetTag(int _tag) { m_Tag = _tag; }
    const QVariant& UserData() const { return m_UserData; }
    void SetUserData(const QVariant& _data) { m_UserData = _data; }

    const TChangeHandler& OnChange() const { return m_OnChange; }
    void SetOnChange(TChangeHandler _handler) { m_OnChange = std::move(_handler); }
    const TCalcFunction& CalcFunction() const { return m_CalcFunction; }
    void SetCalcFunction(TCalcFunction _function) { m_CalcFunction = std::move(_function); }
    const TGetTextFunction& OnGetText() const { return m_OnGetText; }
    void SetOnGetText(TGetTextFunction _function) { m_OnGetText = std::move(_function); }

    QVariant Value() const;
    bool IsNull() const { return !Value().isValid(); }
    // The locale-independent text form; empty for null.
    QString AsString() const { return MemValueText(Value()); }
    // Null reads as 0, false, an invalid date-time or empty bytes.
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    // What a grid shows: the get-text function's result, else the text form.
    QString DisplayText() const;

    bool SetValue(const QVariant& _value);
    bool SetAsString(const QString& _text);
    bool SetAsInteger(int _value) { return SetValue(_value); }
    bool SetAsFloat(double _value) { return SetValue(_value); }
    bool SetAsBoolean(bool _value) { return SetValue(_value); }
    bool SetAsDateTime(const QDateTime& _value) { return SetValue(_value); }
    bool SetAsBytes(const QByteArray& _value) { return SetValue(_value); }
    bool Clear() { return SetValue(QVariant()); }

private:
    TMemTable& m_Table;
    int m_Index;
    QString m_FieldName;
    TMemFieldType m_DataType;
    int m_Size;
    bool m_Visible = true;
    bool m_ReadOnly = false;
    QString m_DisplayLabel;
    int m_Tag = 0;
    QVariant m_UserData;
    TChangeHandler m_OnChange;
    TCalcFunction m_CalcFunction;
    TGetTextFunction m_OnGetText;
};
