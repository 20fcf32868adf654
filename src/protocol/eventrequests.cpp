/*
 * Builds the wire text of the event-following requests and reads row counts and queue identifiers
 * out of their replies. Every function depends only on its arguments and keeps no state, so they
 * can be called in any order.
 */
#include "protocol/eventrequests.h"

#include <QRegularExpression>

TFollowPageSizes FollowPageSizes(TConnectionMode _mode)
{
    // Each listed mode gets its own pair of queue and log page sizes; cmNone and any other value
    // fall through to {1, 1}.
    switch (_mode) {
    case cmUSB:
        return { 10, 10 };
    case cmQOR:
        return { 1, 3 };
    case cmOrbiton:
        return { 1, 5 };
    case cmMarvikApi:
    case cmUDP:
        return { 1, 10 };
    case cmNone:
        break;
    }
    return { 1, 1 };
}

QString ReportingSwitchRequest(const QString& _table, const QString& _kind, bool _on)
{
    return QStringLiteral("TAB => %1<00>%2=%3")
        .arg(_table, _kind, _on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString QueuePageRequest(int _from, int _count)
{
    // From 1 and count 3 give "EVQM::::[-1,-3]::{<__INDEXL()?><()?>}".
    return QStringLiteral("EVQM::::[-%1,-%2]::{<__INDEXL()?><()?>}").arg(_from).arg(_count);
}

QString LogPageRequest(const QString& _table, const QString& _queueUid, int _start, int _count)
{
    const QString filter = _queueUid.isEmpty() ? QString() : QueueUidFilter(_queueUid);
    return QStringLiteral("%1::%2::[%3,%4]::{<__INDEXL()?><()?>}")
        .arg(_table, filter)
        .arg(_start)
        .arg(_count);
}

QString QueueUidFilter(const QString& _queueUid)
{
    return QStringLiteral("<evq_uid=%1>").arg(_queueUid);
}

bool IsSafeQueueUid(const QString& _uid)
{
    static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z_-]+$"));
    return safe.match(_uid).hasMatch();
}

QStringList QueueUidsOfResult(const QString& _result)
{
    QStringList uids;
    const QStringList lines = _result.split(u'\r');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QString line = lines.at(i);
        // A row "<12><U7>" loses its '<' signs and splits at '>' into "12", "U7" and "", so "U7"
        // is taken; a row with an empty second piece adds nothing.
        line.remove(u'<');
        const QStringList pieces = line.split(u'>');
        if (pieces.size() > 1 && !pieces.at(1).isEmpty())
            uids.append(pieces.at(1));
    }
    return uids;
}

int RowLinesOfPage(const QString& _page)
{
    QString page = _page;
    page.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
    // Doubled CRs are folded and the piece after the last CR is not counted: "<1>a\r\r<2>b\r"
    // gives 2.
    return int(page.split(u'\r').size()) - 1;
}
