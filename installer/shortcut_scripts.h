#pragma once
// The PowerShell scripts that make the "QAV v1.0 BETA" shortcuts through the
// WScript.Shell automation object. Every value is psQuote'd into a
// single-quoted string.

#include <string>

namespace qav {

// A shortcut in a special folder WScript.Shell knows by name ("Programs",
// "Desktop"); the script throws when the folder is not available.
std::string specialFolderShortcutScript(const std::string& folder, const std::string& linkName,
                                        const std::string& target, const std::string& workDir,
                                        const std::string& icon);

// A shortcut at an explicit path.
std::string shortcutScript(const std::string& link, const std::string& target, const std::string& workDir,
                           const std::string& icon);

}  // namespace qav
