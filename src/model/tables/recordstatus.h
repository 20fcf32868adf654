#pragma once

#include <cstdint>

// The local state of a row of a table the tool mirrors from the module. Rows at ssDeleted or above
// are hidden from view but stay in the table until their delete has been sent.
enum TRecordStatus : uint8_t { ssNone = 0, ssNew = 1, ssModified = 2, ssDeleted = 3, ssSkip = 4 };

// Which rows the table writer emits.
enum TWriteMode : uint8_t { wmAll, wmNew, wmModify, wnNewAndMod, wmDelete };

// Column tags of a mirrored table: whether a column belongs to the module and how it is sent.
inline constexpr int c_TagLocal = 0; // never sent
inline constexpr int c_TagModule = 1; // sent in ADD and MOD
inline constexpr int c_TagIdentifier = 2; // sent in ADD only; the row's identity
