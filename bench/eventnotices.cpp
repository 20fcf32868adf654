// Change notices the followed-event tables take in a second: a full queue of 1000 reported events
// (its grid model attached, as the events page shows it) receiving a steady mix of new events,
// transmission state changes and operation results.
#include "common/memtablemodel.h"
#include "model/events/dmevents.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

constexpr int QueueRows = 1000;

QString QueueNotice(int _n)
{
    return QStringLiteral("(%1)EVQM$add$%1$<Q%1><1709646005><INEV><E1><12341130 01 001>").arg(_n);
}

void Prepare(TdmEvents& _events)
{
    for (int i = 0; i < QueueRows; ++i) {
        _events.ReceiveEvents(QStringLiteral("DBEV"), QueueNotice(i));
        _events.ReceiveEvents(
            QStringLiteral("DBEV"), QStringLiteral("(%1)EVENTS$add$%1$<T%1><Q%1><?><?><-><->").arg(i));
    }
}

void BM_Notices(benchmark::State& _state)
{
    TdmEvents events;
    TMemTableModel queueModel(&events.Evqm());
    TMemTableModel logModel(&events.EvexLog());
    Prepare(events);
    int n = QueueRows;
    for (auto _ : _state) {
        // One event's life: queued, its transmission, its operation, two state changes.
        events.ReceiveEvents(QStringLiteral("DBEV"), QueueNotice(n));
        events.ReceiveEvents(
            QStringLiteral("DBEV"), QStringLiteral("(%1)EVENTS$add$%1$<T%1><Q%1><?><?><-><->").arg(n));
        events.ReceiveEvents(
            QStringLiteral("DBEV"), QStringLiteral("(%1)EVEXLOG$add$%1$<L%1><INEVEX><O1><Q%1><0>").arg(n));
        events.ReceiveEvents(QStringLiteral("DBEV"), QStringLiteral("(%1)EVENTS$mod$T%1$:<m1=*>:").arg(n));
        events.ReceiveEvents(QStringLiteral("DBEV"), QStringLiteral("(%1)EVEXLOG$mod$L%1$:<st=1>:").arg(n));
        ++n;
    }
    benchmark::DoNotOptimize(queueModel.rowCount());
    _state.counters[QStringLiteral("notices/s").toStdString()]
        = benchmark::Counter(double(_state.iterations()) * 5, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Notices)->Unit(benchmark::kMicrosecond);

} // namespace
