// The numbers of the program's message dialog, the same for both desktop front
// ends: the buttons it shows, its icon and the result a button gives (the values of
// the Windows task dialog).
#pragma once

namespace platix {

// Button flags, combined by addition.
inline constexpr int kTaskButtonOk = 1;
inline constexpr int kTaskButtonYes = 2;
inline constexpr int kTaskButtonNo = 4;
inline constexpr int kTaskButtonCancel = 8;
inline constexpr int kTaskButtonRetry = 16;
inline constexpr int kTaskButtonClose = 32;

// Icon numbers.
inline constexpr int kTaskIconNone = 0;
inline constexpr int kTaskIconInformation = 81;
inline constexpr int kTaskIconWarning = 84;
inline constexpr int kTaskIconError = 98;
inline constexpr int kTaskIconQuestion = 99;

// Result codes.
inline constexpr int kTaskResultOk = 1;
inline constexpr int kTaskResultCancel = 2;
inline constexpr int kTaskResultClose = 3;
inline constexpr int kTaskResultRetry = 4;
inline constexpr int kTaskResultYes = 6;
inline constexpr int kTaskResultNo = 7;

}  // namespace platix
