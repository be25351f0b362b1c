#pragma once
// Programs of Windows itself (cmd, reg, taskkill, PowerShell) are started by
// their full path in the system folder, never found by a search that would
// look in the starting program's own folder or the current one first, so a
// file of the same name in Downloads can never stand in for them.

#include <string>

namespace qav {

// The system folder, e.g. "C:\Windows\system32".
std::string systemFolder();

// The system folder joined with relative, e.g. "C:\Windows\system32\reg.exe".
std::string systemProgram(const std::string& relative);

}  // namespace qav
