/*
 * Builds the configuration table a module has when new. It starts from the catalogue's CFG schema
 * and appends one row per property group, each row holding a "group" cell followed by its key and
 * default-value pairs. It also lists, as "GROUP.KEY" names, the properties that describe the
 * hardware.
 */
#include "sim/factoryconfiguration.h"

#include "sim/tablecatalogue.h"

namespace {
using TPairs = QList<QPair<QString, QString>>;

void AddGroup(TModuleTable& _table, const QString& _group, const TPairs& _pairs)
{
    TModuleRow row;
    row.Cells.append({ QStringLiteral("group"), _group });
    row.Cells.append(_pairs);
    _table.Append(row);
}
} // namespace

TModuleTable FactoryConfiguration()
{
    TModuleTable table;
    // The table starts with the CFG entry's definition. If the catalogue has several such entries
    // the last one wins, and if it has none the table starts empty.
    for (const TModuleTable& candidate : ModuleTableCatalogue()) {
        if (candidate.Name() == QLatin1String("CFG"))
            table = candidate;
    }
    for (int n = 1; n <= 4; ++n) {
        AddGroup(table, QStringLiteral("IPC%1:CFG").arg(n),
            { { "IP", "" }, { "PORT", "3333" }, { "PROTO", "QOR" }, { "LFQ", "60000" }, { "NAME", "" },
                { "NP", "TCP" }, { "FORCE", "1" }, { "CRK", "" }, { "TT", "U" }, { "IF", n <= 2 ? "0" : "1" },
                { "CS", "0" }, { "UC", "0000" }, { "SID", "0" }, { "DID", "0" } });
    }
    AddGroup(table, "IPC:CFG", { { "DID", "0" }, { "SID", "0" }, { "UC", "" }, { "SIAID", "" } });
    AddGroup(table, "CALL:FWNR1", { { "PN", "" } });
    AddGroup(table, "SYS:CONF", { { "SMODE", "GSM" } });
    AddGroup(table, "REM:IPR1", { { "IP", "rp.veridan.example" }, { "PORT", "2020" }, { "IF", "0" } });
    AddGroup(table, "TSTR:CFG", { { "TP", "1" }, { "TS", "00:00" } });
    AddGroup(table, "NTP:CFG", { { "H1", "" }, { "H2", "" } });
    AddGroup(table, "SYS:DATE",
        { { "TZI", "20" }, { "TZ", "60" }, { "DLEN", "1" }, { "DLSUM", "3;5;1;120;60" },
            { "DLWIN", "10;5;1;180;-60" } });
    AddGroup(table, "ERR:CFG", { { "P1L", "11500" }, { "P1H", "12200" } });
    AddGroup(table, "DEV:UCFG", { { "MAC", "" }, { "LOCK", "0" } });
    AddGroup(table, "MDM1:CFG", { { "NWS", "0" }, { "NWCE", "0" } });
    AddGroup(table, "GSM:CONF", { { "SLM", "0" }, { "SLMF", "0" } });
    AddGroup(table, "SEI:CFG", { { "EN", "0" } });
    for (int k = 1; k <= 2; ++k) {
        AddGroup(table, QStringLiteral("GPRS:APN%1").arg(k),
            { { "APN", "" }, { "UN", "" }, { "PW", "" }, { "PIN", "" } });
    }
    AddGroup(table, "REL:MODE",
        { { "A1", "0" }, { "A2", "0" }, { "A3", "0" }, { "A4", "0" }, { "A5", "0" }, { "A6", "0" } });
    AddGroup(table, "SYS:ACC", { { "MPH", "" } });
    AddGroup(table, "SYS:ID", { { "SIM1", "" } });
    AddGroup(table, "SVER:INFO", { { "VMIN31", "1" } });
    return table;
}

QStringList HardwareProperties()
{
    // Each name is a group and a key from the rows built above: DEV:UCFG.MAC, SYS:ID.SIM1 and
    // SVER:INFO.VMIN31.
    return { QStringLiteral("DEV:UCFG.MAC"), QStringLiteral("SYS:ID.SIM1"),
        QStringLiteral("SVER:INFO.VMIN31") };
}
