#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// The program's event list shown to the user: connection history, identity
// and access level. Lives on the GUI thread; others hand their texts over
// through a synchronous call.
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

    // The connection manager records its events only once the texts are in the
    // user's language.
    bool Localized() const { return m_Localized; }
    void SetLocalized(bool _value) { m_Localized = _value; }

    void Append(const QString& _event);
    const std::vector<TRow>& Rows() const { return m_Rows; }
    QStringList Texts() const;
    // Called after every appended row (the CLI prints them, views refresh).
    void SetObserver(TObserver _observer) { m_Observer = std::move(_observer); }

private:
    bool m_Localized = false;
    std::vector<TRow> m_Rows;
    TObserver m_Observer;
};
