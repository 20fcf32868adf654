#pragma once

#include <cstdint>

// The main window's mode; while a progress or modal dialog is up the window shows as fmDisabled.
enum TFormMode : uint8_t { fmDisabled = 0, fmConnected = 1, fmDisconnected = 2 };

// The state an editing dialog is opened with.
enum TEditState : uint8_t { esBrowse = 0, esAppend = 1, esClone = 2, esModify = 3 };

// Modal results.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
