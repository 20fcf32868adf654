#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// Which part of the tool a frame of the information channel belongs to.
enum TInformationKind : uint8_t {
    ikNone, // unknown tag: dropped
    ikStatus, // single status values
    ikDebug, // debug output and the modems' AT traffic
    ikEvent, // the module's event logs changed
    ikLog // the module's user log: read and dropped
};

// One frame the module sent unasked: "TAG:information" (the information may
// hold ":" itself; a frame without ":" has an empty tag).
struct TInformationFrame
{
    QString Tag;
    QString Information;
    // When the tool read the frame from its channel.
    QDateTime Arrived;
    TInformationKind Kind = ikNone;
};

using TInformationFrames = QList<TInformationFrame>;

// The fixed tag lists (upper case).
const QStringList& KnownStatusTags();
const QStringList& KnownDebugTags();
const QStringList& KnownEventTags();
const QStringList& KnownLogTags();

// Tags are matched without regard to letter case.
TInformationKind InformationKindOf(const QString& _tag);

TInformationFrame SplitInformationFrame(const QString& _frame, const QDateTime& _arrived);

Q_DECLARE_METATYPE(TInformationFrame)
Q_DECLARE_METATYPE(TInformationFrames)
