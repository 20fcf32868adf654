/*
 * Classifies the frames the module sends unasked. Each frame is split at its first colon into tag
 * and information, and the tag is matched without regard to case against four fixed lists, checked
 * in turn, to give its kind.
 */
#include "protocol/informationframe.h"

const QStringList& KnownStatusTags()
{
    // Built once on first use and returned by reference, so repeated lookups neither rebuild nor
    // copy the list.
    static const QStringList tags { QStringLiteral("STATE") };
    return tags;
}

const QStringList& KnownDebugTags()
{
    static const QStringList tags { QStringLiteral("DEBUG"), QStringLiteral("MSG"), QStringLiteral("GSMA"),
        QStringLiteral("GSMB") };
    return tags;
}

const QStringList& KnownEventTags()
{
    static const QStringList tags { QStringLiteral("DBEV") };
    return tags;
}

const QStringList& KnownLogTags()
{
    static const QStringList tags { QStringLiteral("USER") };
    return tags;
}

TInformationKind InformationKindOf(const QString& _tag)
{
    // Checked in the order status, debug, event, log; an empty or unlisted tag falls through to
    // ikNone.
    if (KnownStatusTags().contains(_tag, Qt::CaseInsensitive))
        return ikStatus;
    if (KnownDebugTags().contains(_tag, Qt::CaseInsensitive))
        return ikDebug;
    if (KnownEventTags().contains(_tag, Qt::CaseInsensitive))
        return ikEvent;
    if (KnownLogTags().contains(_tag, Qt::CaseInsensitive))
        return ikLog;
    return ikNone;
}

TInformationFrame SplitInformationFrame(const QString& _frame, const QDateTime& _arrived)
{
    TInformationFrame frame;
    // Only the first colon splits: "MSG:a:b" gives tag "MSG" and information "a:b". A frame with
    // no colon keeps an empty tag and so gets kind ikNone.
    const qsizetype colon = _frame.indexOf(u':');
    if (colon < 0) {
        frame.Information = _frame;
    } else {
        frame.Tag = _frame.left(colon);
        frame.Information = _frame.mid(colon + 1);
    }
    frame.Arrived = _arrived;
    frame.Kind = InformationKindOf(frame.Tag);
    return frame;
}
