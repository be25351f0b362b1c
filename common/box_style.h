#pragma once
// The message-box styles the programs use; the values are Win32's, so that
// portable code can name the box it asks for.

namespace qav {

constexpr unsigned kBoxError = 16;        // MB_ICONERROR
constexpr unsigned kBoxWarning = 48;      // MB_ICONWARNING
constexpr unsigned kBoxInformation = 64;  // MB_ICONINFORMATION
constexpr unsigned kBoxQuestion = 36;     // MB_YESNO with MB_ICONQUESTION
// MB_YESNO with MB_ICONWARNING and No as the default button: for a choice
// that may put the station at risk.
constexpr unsigned kBoxRiskQuestion = 308;

// The answer of a question box's Yes button (IDYES).
constexpr int kAnswerYes = 6;

}  // namespace qav
