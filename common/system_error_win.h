#pragma once
// The text Windows has for an error code: from the system's table, or from
// a module's own (WinHTTP keeps its codes' texts in winhttp.dll).

#include <windows.h>

#include <string>

namespace qav {

// Without its trailing line end; "Windows error N" when there is no text.
std::string systemErrorText(DWORD code, HMODULE module = nullptr);

}  // namespace qav
