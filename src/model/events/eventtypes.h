#pragma once

#include <QString>

#include <memory>

class TMemTable;

// The event types an event may have ("1" new event, "3" recovery), with captions in the language in
// use: the lookup of an event table's CTYPE column (mdInEventTypes and its twins).
class TEventTypes
{
public:
    explicit TEventTypes(const QString& _memTableName);
    ~TEventTypes();
    TEventTypes(const TEventTypes&) = delete;
    TEventTypes& operator=(const TEventTypes&) = delete;

    // Fills the table again; run at start and after every change of language.
    void Init();
    TMemTable& Table() { return *m_Table; }
    // The caption of a type code; empty for an unknown code.
    QString Caption(const QString& _id) const;

private:
    std::unique_ptr<TMemTable> m_Table;
};
