#pragma once
// PowerShell scripts of the installer and the uninstaller: values placed
// inside single-quoted strings, and the arguments that run a script.

#include <string>
#include <vector>

namespace qav {

// Below the system folder.
constexpr const char* kPowershellProgram = "WindowsPowerShell\\v1.0\\powershell.exe";

// value with each single quote doubled, as a single-quoted PowerShell
// string needs it: ' becomes '', and so do the typographic single quotes
// U+2018 to U+201B, which end such a string too (O’Brien becomes O’’Brien).
std::string psQuote(const std::string& value);

// powershell.exe's arguments that run script without a profile or the
// execution policy in the way; the script is one argument.
std::vector<std::string> powershellArgs(const std::string& script);

}  // namespace qav
