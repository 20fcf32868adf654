/*
 * Generates the simulated module's event traffic on top of the interpreter's state tables.
 * AddEvent writes one row each into the queue, transmission and operation-log tables and remembers
 * the transmission and log uids as a pending entry. Advance then walks every pending entry through
 * two stages, rewriting cells in those rows. Each change gets the next number from one running
 * sequence, and it becomes a "DBEV:" frame only when the tool's enabled channels include DBEV and
 * the interpreter's reporting switch allows that table and kind.
 */
#include "sim/eventgenerator.h"

#include "sim/moduleinterpreter.h"

#include <algorithm>

namespace {
constexpr char c_FrameEnd = '\x03';
const QString c_Queue = QStringLiteral("EVQM");
const QString c_Transmissions = QStringLiteral("EVENTS");
const QString c_Operations = QStringLiteral("EVEXLOG");
const QString c_Uid = QStringLiteral("uid");
} // namespace

TEventGenerator::TEventGenerator(TModuleInterpreter& _interpreter)
    : m_Interpreter(_interpreter)
{ }

// The row text is expected as "<index>cells". For example, sequence 7, table EVQM and row "<5>abc"
// give close 2, index "5" and cells "abc", so the result is "(7)EVQM$add$5$abc".
QString TEventGenerator::AddNotice(int _sequence, const QString& _table, const QString& _row)
{
    // The row's own "<index>" travels as the third piece, its cells as the fourth.
    const qsizetype close = _row.indexOf(u'>');
    return QStringLiteral("(%1)%2$add$%3$%4")
        .arg(_sequence)
        .arg(_table, _row.mid(1, close - 1), _row.mid(close + 1));
}

QString TEventGenerator::ModNotice(
    int _sequence, const QString& _table, const QString& _key, const QString& _column, const QString& _value)
{
    return QStringLiteral("(%1)%2$mod$%3$:<%4=%5>:").arg(_sequence).arg(_table, _key, _column, _value);
}

bool TEventGenerator::NoticesOn() const
{
    // SLOG:ENABLED holds a comma list, and only an exact DBEV entry counts. For example,
    // "ERR,DBEV" switches notices on, while "DBEVX" and an empty value do not.
    const QString channels = m_Interpreter.State().Values().value(QStringLiteral("SLOG:ENABLED"));
    return channels.split(u',', Qt::SkipEmptyParts).contains(QStringLiteral("DBEV"));
}

void TEventGenerator::Report(
    QList<QByteArray>& _frames, const QString& _table, const QString& _kind, const QString& _text)
{
    // Callers increment m_Sequence while building the text, before this check runs, so a change
    // that is not reported still uses up its number.
    if (NoticesOn() && m_Interpreter.ReportingSwitch(_table, _kind))
        _frames.append(QStringLiteral("DBEV:").toUtf8() + _text.toUtf8() + c_FrameEnd);
}

QString TEventGenerator::NewUid()
{
    // Uids are "G" plus the counter padded to nine digits, so the first call gives "G000000001".
    return QStringLiteral("G%1").arg(++m_Uids, 9, 10, QLatin1Char('0'));
}

QList<QByteArray> TEventGenerator::AddEvent(const QDateTime& _now)
{
    QList<QByteArray> frames;
    TModuleState& state = m_Interpreter.State();
    // The event that fired: the first input event, else the first service event.
    QString table = QStringLiteral("INEV");
    QString eventUid;
    for (const QString& candidate : { QStringLiteral("INEV"), QStringLiteral("SRVEV") }) {
        const TModuleTable* events = state.Table(candidate);
        if (events && events->RowCount() > 0) {
            table = candidate;
            eventUid = events->Rows().first().Value(c_Uid);
            break;
        }
    }
    const QString account
        = (state.ConfigurationValue(QStringLiteral("IPC:CFG.UC")) + QStringLiteral("0000")).left(4);
    const QString queueUid = NewUid();
    // Braced initialisers run left to right, so on a fresh generator the queue row gets
    // G000000001, the transmission G000000002 and the log G000000003.
    TPending pending { NewUid(), NewUid(), 0 };

    TModuleTable* queue = state.Table(c_Queue);
    TModuleRow row;
    queue->MakeRow(
        { { c_Uid, queueUid }, { QStringLiteral("tstamp"), QString::number(_now.toSecsSinceEpoch()) },
            { QStringLiteral("ev_tbl"), table }, { QStringLiteral("ev_uid"), eventUid },
            { QStringLiteral("cid"), account + QStringLiteral("1130 01 001") } },
        row);
    queue->Append(row);
    // The notice is built from the row as it reads back from the table after Append, not from the
    // local row that was handed in.
    Report(frames, c_Queue, QStringLiteral("EVREP_ADD"),
        AddNotice(++m_Sequence, c_Queue, queue->FormatRow(queue->Rows().last())));

    TModuleTable* transmissions = state.Table(c_Transmissions);
    transmissions->MakeRow(
        { { c_Uid, pending.TransmissionUid }, { QStringLiteral("evq_uid"), queueUid },
            { QStringLiteral("m1"), QStringLiteral("?") }, { QStringLiteral("m2"), QStringLiteral("?") },
            { QStringLiteral("m3"), QStringLiteral("-") }, { QStringLiteral("m4"), QStringLiteral("-") } },
        row);
    transmissions->Append(row);
    Report(frames, c_Transmissions, QStringLiteral("EVREP_ADD"),
        AddNotice(++m_Sequence, c_Transmissions, transmissions->FormatRow(transmissions->Rows().last())));

    TModuleTable* operations = state.Table(c_Operations);
    const TModuleTable* evex = state.Table(table + QStringLiteral("EX"));
    // The operation points at the first row of the event table's "EX" companion, or at an empty
    // uid when that table is absent or has no rows.
    const QString operationUid = evex && evex->RowCount() > 0 ? evex->Rows().first().Value(c_Uid) : QString();
    operations->MakeRow(
        { { c_Uid, pending.LogUid }, { QStringLiteral("ex_tbl"), table + QStringLiteral("EX") },
            { QStringLiteral("ex_uid"), operationUid }, { QStringLiteral("evq_uid"), queueUid },
            { QStringLiteral("st"), QStringLiteral("0") } },
        row);
    operations->Append(row);
    Report(frames, c_Operations, QStringLiteral("EVREP_ADD"),
        AddNotice(++m_Sequence, c_Operations, operations->FormatRow(operations->Rows().last())));

    // The event stays pending until Advance has moved it through both stages.
    m_Pending.append(pending);
    return frames;
}

bool TEventGenerator::Modify(
    const QString& _table, const QString& _uid, const QString& _column, const QString& _value)
{
    TModuleTable* table = m_Interpreter.State().Table(_table);
    // Only the first row with a matching uid is changed. If no row matches, nothing changes and
    // nothing is reported.
    const QList<int> rows = table->Filter({ { c_Uid, _uid } });
    if (rows.isEmpty())
        return false;
    return table->Modify(rows.first(), { { _column, _value } });
}

QList<QByteArray> TEventGenerator::Advance()
{
    QList<QByteArray> frames;
    for (TPending& pending : m_Pending) {
        // Each call moves every pending entry on by exactly one stage, so an event needs two
        // Advance calls to leave the list.
        ++pending.Stage;
        if (pending.Stage == 1) {
            // The first receiver took it; the operation has run.
            if (Modify(c_Transmissions, pending.TransmissionUid, QStringLiteral("m1"), QStringLiteral("*")))
                Report(frames, c_Transmissions, QStringLiteral("EVREP_CHONE"),
                    ModNotice(++m_Sequence, c_Transmissions, pending.TransmissionUid, QStringLiteral("m1"),
                        QStringLiteral("*")));
            // The operation is marked done in the same step as the first channel's success.
            if (Modify(c_Operations, pending.LogUid, QStringLiteral("st"), QStringLiteral("1")))
                Report(frames, c_Operations, QStringLiteral("EVREP_CHONE"),
                    ModNotice(++m_Sequence, c_Operations, pending.LogUid, QStringLiteral("st"),
                        QStringLiteral("1")));
        } else if (pending.Stage == 2) {
            // The second receiver was replaced by the first one's success.
            if (Modify(c_Transmissions, pending.TransmissionUid, QStringLiteral("m2"), QStringLiteral("R")))
                Report(frames, c_Transmissions, QStringLiteral("EVREP_CHONE"),
                    ModNotice(++m_Sequence, c_Transmissions, pending.TransmissionUid, QStringLiteral("m2"),
                        QStringLiteral("R")));
        }
    }
    // Entries that have reached stage 2 are removed only after the loop, so the loop never erases
    // from the list it is walking.
    m_Pending.erase(
        std::remove_if(m_Pending.begin(), m_Pending.end(), [](const TPending& _p) { return _p.Stage >= 2; }),
        m_Pending.end());
    return frames;
}
