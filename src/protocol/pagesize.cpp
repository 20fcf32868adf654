/*
 * Chooses how many rows, or debug-log lines, one page read asks for. The choice depends on the
 * connection mode and, for table reads, on the table name; any unlisted table gets one row.
 */
#include "protocol/pagesize.h"

int PageSizeOf(TConnectionMode _mode, const QString& _table)
{
    switch (_mode) {
    case cmUSB:
        return 10;
    case cmQOR:
    case cmMarvikApi:
        return _table == QLatin1String("EVSCH") ? 5 : 1;
    case cmUDP:
        if (_table == QLatin1String("CFG"))
            return 5;
        if (_table == QLatin1String("EVSCH"))
            return 10;
        if (_table == QLatin1String("EVCFG") || _table == QLatin1String("INEV")
            || _table == QLatin1String("SRVEV"))
            return 2;
        return 1;
    case cmOrbiton:
    case cmNone:
        return 1;
    }
    // Reached only for a mode value that none of the cases names.
    return 1;
}

int DebugLogPageSize(TConnectionMode _mode)
{
    return _mode == cmQOR ? 1 : 2;
}
