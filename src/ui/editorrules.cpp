#include "ui/editorrules.h"

#include "model/properties/propertycatalogue.h"

#include <QSet>

namespace {

QSet<QString> AdminKeys()
{
    QSet<QString> keys;
    for (int n = 1; n <= c_ReceiverCount; ++n)
        for (const char* name :
            { "NAME", "IP", "PORT", "PROTO", "NP", "LFQ.DISPLAY", "LFQ.ME", "FORCE", "TT", "IF" })
            keys.insert(ReceiverKey(n, QLatin1String(name)));
    for (int k = 1; k <= c_SimCount; ++k)
        for (const char* name : { "PIN.DISPLAY", "APN", "UN", "PW" })
            keys.insert(QStringLiteral("GPRS:APN%1.").arg(k) + QLatin1String(name));
    for (const char* key : { "CALL:FWNR1.PN", "SYS:ACC.MPH", "SYS:CONF.SMODE", "REM:IPR1.IF",
             "ERR:CFG.P1L.DISPLAY", "ERR:CFG.P1H.DISPLAY", "NTP:CFG.H1", "NTP:CFG.H2", "SYS:DATE.TZI",
             "SEI:CFG.EN", "GSM:CONF.SLMF.DISPLAY", "TSTR:CFG.TP", "TSTR:CFG.TS" })
        keys.insert(QLatin1String(key));
    return keys;
}

QSet<QString> SuperAdminKeys()
{
    QSet<QString> keys;
    for (int n = 1; n <= c_ReceiverCount; ++n)
        for (const char* name : { "SID.HEX", "DID.HEX", "UC.DISPLAY1", "UC.DISPLAY2" })
            keys.insert(ReceiverKey(n, QLatin1String(name)));
    return keys;
}

} // namespace

int RequiredAccessLevel(const QString& _key)
{
    static const QSet<QString> admin = AdminKeys();
    static const QSet<QString> super = SuperAdminKeys();
    if (super.contains(_key))
        return 2;
    return admin.contains(_key) ? 1 : 0;
}

int MaxTestReportPeriod(bool _vmin31)
{
    return _vmin31 ? 24 : 168;
}
