/*
 * Builds the module's table set as fresh, empty TModuleTable values on every call. Each entry
 * gives the table's name, its columns in page-read order, its identifying column and its row
 * capacity, along with a final flag that the queue and log tables set. CFG has no column list and
 * is identified by "group". DEBLOG has no identifying column. ConfigurationTableNames lists the
 * nine tables a factory reset empties; CFG and the queue and log tables are not among them.
 */
#include "sim/tablecatalogue.h"

namespace {
// Splits on bare commas with no trimming, so the column texts must not contain spaces.
QStringList Columns(const char* _text)
{
    return QString::fromLatin1(_text).split(u',');
}
} // namespace

QList<TModuleTable> ModuleTableCatalogue()
{
    // The event tables and the operation tables share the same column lists, built once here.
    const QString uid = QStringLiteral("uid");
    const QStringList eventColumns = Columns("inid,name,uid,ctype");
    const QStringList operationColumns = Columns("uid,name,ev_uid,type,if,cmd");
    return {
        TModuleTable(QStringLiteral("CFG"), {}, QStringLiteral("group"), 200, false),
        TModuleTable(
            QStringLiteral("EVSCH"), Columns("name,pr1,pr2,pr3,pr4"), QStringLiteral("name"), 10, false),
        TModuleTable(QStringLiteral("EVCFG"), Columns("uid,name,val"), uid, 32, false),
        TModuleTable(QStringLiteral("INCF"),
            Columns("id,xid,name,pol,isen,osen,part,zone,ed,ld,h24,lim,forc,fol,eol"), QStringLiteral("id"),
            30, false),
        TModuleTable(QStringLiteral("INEV"), eventColumns, uid, 128, false),
        TModuleTable(QStringLiteral("INEVEX"), operationColumns, uid, 256, false),
        TModuleTable(QStringLiteral("TAMEV"), eventColumns, uid, 128, false),
        TModuleTable(QStringLiteral("TAMEVEX"), operationColumns, uid, 256, false),
        TModuleTable(QStringLiteral("SRVEV"), Columns("etype,name,uid,ctype,prop"), uid, 64, false),
        TModuleTable(QStringLiteral("SRVEVEX"), operationColumns, uid, 128, false),
        TModuleTable(QStringLiteral("EVQM"), Columns("uid,tstamp,ev_tbl,ev_uid,cid"), uid, 1000, true),
        TModuleTable(QStringLiteral("EVENTS"), Columns("uid,evq_uid,m1,m2,m3,m4"), uid, 1000, true),
        TModuleTable(QStringLiteral("EVEXLOG"), Columns("uid,ex_tbl,ex_uid,evq_uid,st"), uid, 1000, true),
        TModuleTable(QStringLiteral("DEBLOG"), Columns("timestamp,text"), QString(), 500, true),
    };
}

QStringList ConfigurationTableNames()
{
    return Columns("EVSCH,EVCFG,INCF,INEV,INEVEX,TAMEV,TAMEVEX,SRVEV,SRVEVEX");
}
