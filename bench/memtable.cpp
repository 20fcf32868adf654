// A 10,000-row table of ten fields, about the largest a data module holds: filling it, filtering it,
// locating in it, and writing and reading it as a memory-table file.
#include "common/memtable.h"
#include "files/memdatafile.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Rows = 10000;

std::unique_ptr<TMemTable> MakeTable()
{
    auto table = std::make_unique<TMemTable>(QStringLiteral("mdBench"));
    table->AddField(QStringLiteral("STATUS"), ftInteger);
    table->AddField(QStringLiteral("UID"), ftString, 10);
    table->AddField(QStringLiteral("NAME"), ftString, 50);
    table->AddField(QStringLiteral("INID"), ftInteger);
    table->AddField(QStringLiteral("CTYPE"), ftString, 5);
    table->AddField(QStringLiteral("SCHEMA"), ftString, 35);
    table->AddField(QStringLiteral("RATE"), ftFloat);
    table->AddField(QStringLiteral("FROM.MODULE"), ftBoolean);
    table->AddField(QStringLiteral("CHANGED"), ftDateTime);
    table->AddField(QStringLiteral("COMMENT"), ftString, 200);
    table->Open();
    return table;
}

void Fill(TMemTable& _table)
{
    const QDateTime stamp(QDate(2024, 5, 1), QTime(12, 0));
    _table.DisableControls();
    for (int i = 0; i < Rows; ++i) {
        _table.Append();
        _table.Field(0)->SetAsInteger(i % 4);
        _table.Field(1)->SetAsString(QStringLiteral("%1").arg(i, 10, 16, QLatin1Char('0')).toUpper());
        _table.Field(2)->SetAsString(QStringLiteral("Input event %1").arg(i));
        _table.Field(3)->SetAsInteger(i % 30);
        _table.Field(4)->SetAsString(QStringLiteral("1"));
        _table.Field(5)->SetAsString(QStringLiteral("Schema %1").arg(i % 8));
        _table.Field(6)->SetAsFloat(i / 7.0);
        _table.Field(7)->SetAsBoolean(i % 2 == 0);
        _table.Field(8)->SetAsDateTime(stamp.addSecs(i));
        _table.Field(9)->SetAsString(QStringLiteral("comment\twith a tab and a\r\nline break"));
        _table.Post();
    }
    _table.EnableControls();
}

void BM_Append(benchmark::State& _state)
{
    for (auto _ : _state) {
        auto table = MakeTable();
        Fill(*table);
        benchmark::DoNotOptimize(table->RecordCount());
    }
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);

void BM_FilterPass(benchmark::State& _state)
{
    auto table = MakeTable();
    Fill(*table);
    const TMemField* status = table->Field(0);
    table->SetFilter([status](const TMemTable&) { return status->AsInteger() < 3; });
    for (auto _ : _state) {
        table->SetFiltered(true);
        benchmark::DoNotOptimize(table->RecordCount());
        table->SetFiltered(false);
    }
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

void BM_LocateLastRow(benchmark::State& _state)
{
    auto table = MakeTable();
    Fill(*table);
    const QString key = QStringLiteral("%1").arg(Rows - 1, 10, 16, QLatin1Char('0')).toUpper();
    for (auto _ : _state) {
        table->First();
        benchmark::DoNotOptimize(table->Locate(QStringLiteral("UID"), key));
    }
}
BENCHMARK(BM_LocateLastRow)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& _state)
{
    QTemporaryDir dir;
    auto table = MakeTable();
    Fill(*table);
    const QString path = dir.filePath(QStringLiteral("bench.mds"));
    for (auto _ : _state)
        benchmark::DoNotOptimize(SaveMemdataToFile(*table, path));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& _state)
{
    QTemporaryDir dir;
    auto table = MakeTable();
    Fill(*table);
    const QString path = dir.filePath(QStringLiteral("bench.mds"));
    SaveMemdataToFile(*table, path);
    for (auto _ : _state) {
        benchmark::DoNotOptimize(LoadMemdataFromFile(*table, path));
        if (table->RecordCount() != Rows)
            _state.SkipWithError("the file did not load completely");
    }
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

// A table kept sorted while a read or a file load fills it: the rows arrive in no particular order of
// the sort field, many with equal keys, between DisableControls and EnableControls.
void BM_SortedLoad(benchmark::State& _state)
{
    const int rows = int(_state.range(0));
    const bool sorted = _state.range(1) != 0;
    // 2: every row placed as it is posted (controls on), as a table shown in a grid does.
    const bool bulk = _state.range(1) != 2;
    for (auto _ : _state) {
        auto table = MakeTable();
        if (sorted)
            table->SetSortField(QStringLiteral("INID"));
        if (bulk)
            table->DisableControls();
        for (int i = 0; i < rows; ++i) {
            table->Append();
            table->Field(1)->SetAsString(QStringLiteral("%1").arg(i, 10, 16, QLatin1Char('0')));
            table->Field(2)->SetAsString(QStringLiteral("Input event %1").arg(i));
            table->Field(3)->SetAsInteger(int((qint64(i) * 7919) % 1000));
            table->Post();
        }
        if (bulk)
            table->EnableControls();
        table->First();
        benchmark::DoNotOptimize(table->RecordCount());
    }
}
// The second argument 0 loads the same rows unsorted, 2 places each row as it is posted: both for
// comparison.
BENCHMARK(BM_SortedLoad)
    ->ArgsProduct({ { 130000, 261000 }, { 1, 0, 2 } })
    ->ArgNames({ "rows", "sorted" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
