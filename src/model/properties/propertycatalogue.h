#pragma once

#include "model/properties/propertydeclaration.h"

#include <QString>
#include <QVariant>

#include <vector>

// Marks of the properties record. A field is read from the module while its mark is below
// c_MarkLocked and written only when its mark is exactly c_MarkModule; locking adds 10.
inline constexpr int c_MarkDerived = 0;
inline constexpr int c_MarkModule = 1;
inline constexpr int c_MarkLockedDerived = 10;
inline constexpr int c_MarkLocked = 11;

inline constexpr int c_ReceiverCount = 4;
inline constexpr int c_SimCount = 2;

// The defaults a new record receives after every field was emptied, in the order they are set
// (later ones may rely on the change handlers of earlier ones): the declared defaults step by step.
const std::vector<std::pair<QString, QVariant>>& PropertyDefaults();

// Receiver keys: ReceiverKey(2, "LFQ") is "IPC2:CFG.LFQ".
QString ReceiverKey(int _receiver, const QString& _name);
// The receiver (1..4) an "IPCn:" key belongs to, or 0.
int ReceiverOfKey(const QString& _key);

// The remote-programming server a new record proposes.
inline constexpr const char* c_DefaultRemoteServer = "remote.example.invalid";
