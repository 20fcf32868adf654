#pragma once

#include "common/memtable.h"

#include <QString>

#include <memory>
#include <optional>

// One time zone in the form of the Windows time zone information: biases in minutes (UTC = local time
// + bias; the daylight bias is added to the standard one), and for each change its month (0: the zone
// has no daylight saving), day of week (0 = Sunday), week of the month (1..4, 5 = the last) and local
// time.
struct TTimeZoneRule
{
    int m_Id = 0;
    QString m_Name;
    int m_StdBias = 0;
    int m_StdMonth = 0;
    int m_StdDayOfWeek = 0;
    int m_StdDay = 0;
    int m_StdHour = 0;
    int m_StdMin = 0;
    int m_DltBias = 0;
    int m_DltMonth = 0;
    int m_DltDayOfWeek = 0;
    int m_DltDay = 0;
    int m_DltHour = 0;
    int m_DltMin = 0;
};

// The time zones the module's clock can be set to: mdTimeZones, kept sorted by STD_BIAS descending
// (west to east). The rows come from the program's ".tzi" file, a memory-table file of the table's
// columns written by scripts/gen-timezones; NAME is then the localized text "TimeZone<ID>".
class TTimeZones
{
public:
    static constexpr int DefaultZoneId = 20;

    TTimeZones();
    ~TTimeZones();
    TTimeZones(const TTimeZones&) = delete;
    TTimeZones& operator=(const TTimeZones&) = delete;

    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }

    // Loads the file when the table is empty, then names the zones. A missing file leaves the table
    // empty and is no error; an unreadable or malformed one also leaves it empty and returns false with
    // the reason in _error.
    bool Load(const QString& _fileName, QString* _error = nullptr);
    // NAME := the localized text of each zone in the language in use.
    void Localize();
    std::optional<TTimeZoneRule> Find(int _id) const;

private:
    std::unique_ptr<TMemTable> m_Table;
};
