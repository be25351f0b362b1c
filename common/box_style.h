#pragma once
// The message-box styles the programs use; the values are Win32's, so that
// portable code can name the box it asks for.

namespace qav {

constexpr unsigned kBoxError = 16;        // MB_ICONERROR
constexpr unsigned kBoxWarning = 48;      // MB_ICONWARNING
constexpr unsigned kBoxInformation = 64;  // MB_ICONINFORMATION

}  // namespace qav
