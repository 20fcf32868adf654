#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TMemTable;

// One error type of the service events: the module's code, what a transmission of it reports by
// default (Contact ID code, partition, zone) and its caption in the language in use.
struct TErrorType
{
    int Id = 0;
    QString Code;
    QString Caption;
    QString Cid;
    QString Partition;
    QString Zone;
};

// The error types a service event can name (mdErrorTypes), in their fixed order.
class TErrorTypes
{
public:
    TErrorTypes();
    ~TErrorTypes();
    TErrorTypes(const TErrorTypes&) = delete;
    TErrorTypes& operator=(const TErrorTypes&) = delete;

    // Fills the table again; run at start and after every change of language.
    void Init();
    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }

    // The types in table order (as Init filled them).
    QList<TErrorType> Types() const;
    // The type of a code, if there is one.
    std::optional<TErrorType> Find(const QString& _code) const;
    // Every code of the table.
    static QStringList Codes();
    // Types with a recovery event beside the alarm.
    static bool IsRecovering(const QString& _code);

private:
    std::unique_ptr<TMemTable> m_Table;
};
