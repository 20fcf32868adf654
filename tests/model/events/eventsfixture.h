#pragma once

#include "common/memtable.h"
#include "model/tables/mirroredtable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

// An input table as the owner keeps it: ID "IN" + n, INDEX computed from it, NAME, ZONE, PART.
inline std::unique_ptr<TMemTable> MakeInputTable(int _count)
{
    auto inputs = std::make_unique<TMemTable>(QStringLiteral("mdInputs"));
    inputs->AddField(QStringLiteral("STATUS"), ftInteger);
    inputs->AddField(QStringLiteral("ID"), ftString, 10);
    inputs->AddField(QStringLiteral("NAME"), ftString, 20);
    inputs->AddCalcField(QStringLiteral("INDEX"), ftInteger, [](const TMemTable& _table) {
        return _table.FieldValue(QStringLiteral("ID")).toString().mid(2).toInt();
    });
    inputs->AddField(QStringLiteral("PART"), ftString, 4);
    inputs->AddField(QStringLiteral("ZONE"), ftString, 4);
    inputs->Open();
    for (int n = 1; n <= _count; ++n) {
        inputs->Append();
        inputs->SetFieldValue(QStringLiteral("ID"), QStringLiteral("IN%1").arg(n));
        inputs->SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Input%1").arg(n));
        inputs->SetFieldValue(QStringLiteral("PART"), QStringLiteral("01"));
        inputs->SetFieldValue(QStringLiteral("ZONE"), QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        inputs->Post();
    }
    inputs->First();
    return inputs;
}

// Every stored row of a table (whatever the filter shows), as field name -> value.
inline QList<QHash<QString, QVariant>> StoredRows(const TMirroredTable& _table)
{
    const TMemTable& table = _table.Table();
    QList<QHash<QString, QVariant>> rows;
    for (int record = 0; record < table.TotalRecordCount(); ++record) {
        QHash<QString, QVariant> row;
        for (int field = 0; field < table.FieldCount(); ++field)
            row.insert(table.Field(field)->FieldName(), table.StoredValue(record, field));
        rows.append(row);
    }
    return rows;
}

// The values of one field over the visible rows.
inline QStringList VisibleValues(const TMirroredTable& _table, const QString& _field)
{
    const TMemTable& table = _table.Table();
    QStringList values;
    for (int row = 0; row < table.RecordCount(); ++row)
        values << table.RowValue(row, table.FieldIndex(_field)).toString();
    return values;
}

// A select result: one "<index<value..." record per row, each ended by CR.
inline QString SelectResult(const QList<QStringList>& _rows)
{
    QString text;
    for (qsizetype i = 0; i < _rows.size(); ++i)
        text += QStringLiteral("<%1<").arg(i) + _rows.at(i).join(u'<') + u'\r';
    return text;
}

inline QString Base64(const QString& _text)
{
    return QString::fromLatin1(_text.toUtf8().toBase64());
}
