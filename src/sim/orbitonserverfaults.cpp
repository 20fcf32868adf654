/*
 * Reads the comma-separated --server-fault list into a TOrbitonServerFaults one entry at a time,
 * so the simulated monitoring server can be made to misbehave. Each entry is a name with an
 * optional "=N". Switch faults refuse a count, the counted faults demand one, and the three
 * refusal faults accept either, taking -1 when no count is given. The first bad entry stops the
 * parse with a reason, and fields already set by earlier entries stay set.
 */
#include "sim/orbitonserverfaults.h"

#include <QStringList>

bool ParseOrbitonServerFaults(const QString& _list, TOrbitonServerFaults& _faults, QString& _error)
{
    for (const QString& entry : _list.split(u',', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u'=', 0, 0).trimmed();
        const bool hasCount = entry.contains(u'=');
        bool ok = true;
        // -1 marks "no count given", so a bare "offline" stores -1, which the struct reads as
        // refusing every link request. Trimming lets "busy = 2" pass.
        const int count = hasCount ? entry.section(u'=', 1).trimmed().toInt(&ok) : -1;
        if (!ok || (hasCount && count < 1)) {
            _error = QStringLiteral("--server-fault %1 takes a whole number from 1").arg(name);
            return false;
        }
        // Returns false when a switch fault such as "no-ack=2" carries a count; the check below
        // turns that into "takes no count".
        const auto flag = [&](bool& _flag) {
            if (hasCount)
                return false;
            _flag = true;
            return true;
        };
        const auto needsCount = [&](int& _value) {
            if (!hasCount)
                return false;
            _value = count;
            return true;
        };
        bool known = true;
        if (name == u"unauthorized")
            known = flag(_faults.Unauthorized);
        else if (name == u"access-denied")
            known = flag(_faults.AccessDenied);
        else if (name == u"offline")
            _faults.OfflineLinks = count;
        else if (name == u"busy")
            _faults.BusyLinks = count;
        else if (name == u"already-connected")
            _faults.AlreadyConnectedLinks = count;
        else if (name == u"no-login-answer")
            known = flag(_faults.NoLoginAnswer);
        else if (name == u"no-ack")
            known = flag(_faults.NoAcknowledgement);
        else if (name == u"split-records")
            known = flag(_faults.SplitRecords);
        else if (name == u"drop-record")
            known = needsCount(_faults.DropEveryNthRecord);
        else if (name == u"lose-last-record")
            known = flag(_faults.LoseLastRecord);
        else if (name == u"link-lost-after")
            known = needsCount(_faults.LinkLostAfterRequests);
        else {
            _error = QStringLiteral("unknown --server-fault %1").arg(name);
            return false;
        }
        if (!known) {
            _error = QStringLiteral("--server-fault %1: %2")
                         .arg(name, hasCount ? QStringLiteral("takes no count") : QStringLiteral("needs =N"));
            return false;
        }
    }
    return true;
}
