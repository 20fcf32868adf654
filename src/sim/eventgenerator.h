#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class TModuleInterpreter;

// The module's event traffic: every call of AddEvent queues a reported event
// with its transmissions and an operation it ran, and each Advance moves the
// pending ones on (the first channel succeeds, then the operation ends). What
// changes is reported as "DBEV" frames (each ended by 0x03) when the tool has
// switched those notices on, as the module does.
class TEventGenerator
{
public:
    explicit TEventGenerator(TModuleInterpreter& _interpreter);

    // A new event: rows in EVQM, EVENTS and EVEXLOG. Returns the notices.
    QList<QByteArray> AddEvent(const QDateTime& _now);
    // The next state of every pending event. Returns the notices.
    QList<QByteArray> Advance();
    int PendingCount() const { return int(m_Pending.size()); }

    // "(n)TABLE$add$<index>$<cells>", "(n)TABLE$mod$key$:<column=value>:", "(n)TABLE$del$key".
    static QString AddNotice(int _sequence, const QString& _table, const QString& _row);
    static QString ModNotice(int _sequence, const QString& _table, const QString& _key,
        const QString& _column, const QString& _value);

private:
    struct TPending
    {
        QString TransmissionUid;
        QString LogUid;
        int Stage = 0;
    };

    // The notice as a frame, when the tool asked for this kind of the table.
    void Report(
        QList<QByteArray>& _frames, const QString& _table, const QString& _kind, const QString& _text);
    bool NoticesOn() const;
    QString NewUid();
    bool Modify(const QString& _table, const QString& _uid, const QString& _column, const QString& _value);

    TModuleInterpreter& m_Interpreter;
    QList<TPending> m_Pending;
    int m_Sequence = 0;
    int m_Uids = 0;
};
