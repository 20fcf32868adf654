#pragma once

#include "core/systemclock.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// The program's event list shown to the user: connection history, identity
// and access level. The connection manager hands its texts to the GUI thread,
// but the identity checks and the command line add and read from threads of
// their own, so every access to the rows holds the list's lock.
class TRemoterEvents
{
public:
    static constexpr int c_EventLength = 255;

    struct TRow
    {
        QDateTime Timestamp;
        QString Event;
    };
    using TObserver = std::function<void(const TRow& _row)>;

    explicit TRemoterEvents(const TClock& _clock = TSystemClock::Instance());

    // The connection manager records its events only once the texts are in the
    // user's language.
    bool Localized() const { return m_Localized.load(); }
    void SetLocalized(bool _value) { m_Localized.store(_value); }

    void Append(const QString& _event);
    // Copies: a reference into the list would outlive the lock.
    std::vector<TRow> Rows() const;
    size_t Count() const;
    TRow Row(size_t _index) const;
    QStringList Texts() const;
    // Called after every appended row, on the appending thread and outside the
    // lock, so it may read the list (the CLI prints them, views refresh).
    void SetObserver(TObserver _observer);

private:
    const TClock& m_Clock;
    std::atomic<bool> m_Localized { false };
    mutable std::mutex m_Lock;
    std::vector<TRow> m_Rows;
    TObserver m_Observer;
};
