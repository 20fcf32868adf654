/*
 * Parses one --cloud-fault option into TCloudServerFaults. A flag name alone sets that flag, and a
 * count name with "=" and a whole number from 1 to 1000000 sets that count. Anything else fails
 * with a message that lists the known names.
 */
#include "sim/cloudserverfaults.h"

QString CloudServerFaultNames()
{
    return QStringLiteral("unknown-device, refuse-login, module-offline, module-busy, already-connected, "
                          "silent-login, no-ack, split-records, silent-pings, drop-reply=N, close-after=N");
}

bool ApplyCloudServerFault(const QString& _fault, TCloudServerFaults& _faults, QString& _message)
{
    // The name is the trimmed text before the first "=": for "drop-reply = 3" it is "drop-reply".
    const QString name = _fault.section(u'=', 0, 0).trimmed();
    const bool hasValue = _fault.contains(u'=');
    bool* flag = nullptr;
    if (name == QStringLiteral("unknown-device"))
        flag = &_faults.UnknownDevice;
    else if (name == QStringLiteral("refuse-login"))
        flag = &_faults.RefuseLogin;
    else if (name == QStringLiteral("module-offline"))
        flag = &_faults.ModuleOffline;
    else if (name == QStringLiteral("module-busy"))
        flag = &_faults.ModuleBusy;
    else if (name == QStringLiteral("already-connected"))
        flag = &_faults.AlreadyConnected;
    else if (name == QStringLiteral("silent-login"))
        flag = &_faults.SilentLogin;
    else if (name == QStringLiteral("no-ack"))
        flag = &_faults.NoAcknowledgement;
    else if (name == QStringLiteral("split-records"))
        flag = &_faults.SplitRecords;
    else if (name == QStringLiteral("silent-pings"))
        flag = &_faults.SilentPings;
    // A flag name given with a value, such as "no-ack=1", is not taken and falls through to the
    // error.
    if (flag && !hasValue) {
        *flag = true;
        return true;
    }
    int* count = nullptr;
    if (name == QStringLiteral("drop-reply"))
        count = &_faults.DropReplyNth;
    else if (name == QStringLiteral("close-after"))
        count = &_faults.CloseAfterReplies;
    if (count && hasValue) {
        bool ok = false;
        // Everything after the first "=" is read: "close-after=5" gives 5, while "close-after=0"
        // or "close-after=x" is refused.
        const int value = _fault.section(u'=', 1).trimmed().toInt(&ok);
        if (ok && value >= 1 && value <= 1000000) {
            *count = value;
            return true;
        }
    }
    // The whole option is quoted as given.
    _message = QStringLiteral("--cloud-fault: '%1' is not one of %2").arg(_fault, CloudServerFaultNames());
    return false;
}
