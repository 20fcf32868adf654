// Any bytes as a memory-table file: the loader must return (true or false) without a crash, and what it
// loaded must survive a save and a second load unchanged (hidden fields are not written, so not compared).
#include "common/memtable.h"
#include "files/memdatafile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Define(TMemTable& _table)
{
    _table.AddField(QStringLiteral("STATUS"), ftInteger);
    _table.AddField(QStringLiteral("NAME"), ftString, 20);
    _table.AddField(QStringLiteral("RATE"), ftFloat);
    _table.AddField(QStringLiteral("ON"), ftBoolean);
    _table.AddField(QStringLiteral("AT"), ftDateTime);
    _table.AddField(QStringLiteral("DATA"), ftBlob);
    _table.AddField(QStringLiteral("RecKey"), ftInteger)->SetVisible(false);
    _table.Open();
}

bool SameRecords(const TMemTable& _left, const TMemTable& _right)
{
    if (_left.TotalRecordCount() != _right.TotalRecordCount())
        return false;
    for (int r = 0; r < _left.TotalRecordCount(); ++r)
        for (int f = 0; f < _left.FieldCount(); ++f)
            if (_left.Field(f)->Visible()
                && MemValueText(_left.StoredValue(r, f)) != MemValueText(_right.StoredValue(r, f)))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.mds"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TMemTable table(QStringLiteral("mdFuzz"));
    Define(table);
    // Keep and skip lists change the path a line takes through the loader.
    const bool keep = size > 0 && (data[0] & 1) != 0;
    if (!LoadMemdataFromFile(table, path, keep ? QStringLiteral("DATA") : QString(),
            keep ? QStringLiteral("STATUS,RATE") : QString()))
        return 0;

    const QString again = dir.filePath(QStringLiteral("again.mds"));
    TMemTable copy(QStringLiteral("mdFuzz"));
    Define(copy);
    if (!SaveMemdataToFile(table, again) || !LoadMemdataFromFile(copy, again) || !SameRecords(table, copy))
        std::abort();
    return 0;
}
