#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The 45 values of a positional status answer, in their order (the 45th,
// TAST, only from modules with a cloud link).
const QStringList& StatusAnswerKeys();
inline constexpr int c_StatusAnswerShortCount = 44;
inline constexpr int c_StatusAnswerFullCount = 45;

// One row of the status list as the item table defines it.
struct TStatusItemDefinition
{
    int Group = 0;
    QString Key;
    // Name of the caption constant; empty for inputs and receivers.
    QString CaptionKey;
    // 1..30 for inputs, 0 otherwise.
    int InputIndex = 0;
    // 1..4 for the receiver links, 0 otherwise.
    int Receiver = 0;
};

inline constexpr int c_StatusGroupCount = 7;
inline constexpr int c_OwnInputCount = 6;
inline constexpr int c_StatusInputCount = 30;
inline constexpr int c_ExpansionBitCount = 24;

// Every row of the list in its order (60 rows).
const std::vector<TStatusItemDefinition>& StatusItemDefinitions();

// What the status list shows for a value. The MRSSI value goes with the
// signal classes; _wifi adds its unit. nullopt: the text stays as it was.
struct TStatusTextContext
{
    QString Mrssi;
    QString Mrssi1;
    bool Wifi = false;
};
std::optional<QString> StatusValueText(
    const QString& _key, const QString& _value, const TStatusTextContext& _context);

// The signal class text of a RFP row with its measured strength, as a status
// frame renews it.
QString RssiText(const QString& _class, const QString& _mrssi, bool _wifi);

// The 24 expansion rows' values (IN7 first) from the two bit fields: "2"
// where the tamper bit is set, else the input bit as "0" or "1".
QStringList ExpansionInputValues(quint32 _inputs, quint32 _tampers);
