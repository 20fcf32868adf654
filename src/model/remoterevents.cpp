/*
 * Keeps the event list that several threads append to and read. Append stamps an event, cuts it to
 * the maximum length, and stores it under the lock. It then calls the observer outside the lock.
 * Every reader takes the same lock and returns copies.
 */
#include "model/remoterevents.h"

#include <QStringList>

TRemoterEvents::TRemoterEvents(const TClock& _clock)
    : m_Clock(_clock)
{ }

void TRemoterEvents::Append(const QString& _event)
{
    // The stamp is taken outside the list's lock: the system clock serializes
    // its own reading of the local time zone.
    TRow row { m_Clock.WallNow(), _event.left(c_EventLength) };
    // The observer is copied under the lock, so a concurrent SetObserver cannot replace it
    // mid-call. It runs after the lock is released because std::mutex is not recursive: an
    // observer that calls Rows or Count would otherwise deadlock.
    TObserver observer;
    {
        const std::lock_guard lock(m_Lock);
        m_Rows.push_back(row);
        observer = m_Observer;
    }
    if (observer)
        observer(row);
}

std::vector<TRemoterEvents::TRow> TRemoterEvents::Rows() const
{
    const std::lock_guard lock(m_Lock);
    return m_Rows;
}

size_t TRemoterEvents::Count() const
{
    const std::lock_guard lock(m_Lock);
    return m_Rows.size();
}

TRemoterEvents::TRow TRemoterEvents::Row(size_t _index) const
{
    const std::lock_guard lock(m_Lock);
    // at throws std::out_of_range for an index past the end.
    return m_Rows.at(_index);
}

QStringList TRemoterEvents::Texts() const
{
    const std::lock_guard lock(m_Lock);
    QStringList texts;
    texts.reserve(qsizetype(m_Rows.size()));
    for (const TRow& row : m_Rows)
        texts.append(row.Event);
    return texts;
}

void TRemoterEvents::SetObserver(TObserver _observer)
{
    const std::lock_guard lock(m_Lock);
    m_Observer = std::move(_observer);
}
