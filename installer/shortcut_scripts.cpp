#include "installer/shortcut_scripts.h"

#include "common/format.h"
#include "setup_kit/powershell.h"

namespace qav {

std::string specialFolderShortcutScript(const std::string& folder, const std::string& linkName,
                                        const std::string& target, const std::string& workDir,
                                        const std::string& icon) {
    std::string f = psQuote(folder);
    return format("$ws=New-Object -ComObject WScript.Shell; $folder=$ws.SpecialFolders.Item('%s'); if "
                  "([string]::IsNullOrWhiteSpace($folder)) { throw 'Windows special folder not available: %s' }; "
                  "$link=Join-Path $folder '%s'; $s=$ws.CreateShortcut($link); $s.TargetPath='%s'; "
                  "$s.WorkingDirectory='%s'; $s.Description='QAV v1.0 BETA'; $s.IconLocation='%s,0'; $s.Save()",
                  f.c_str(), f.c_str(), psQuote(linkName).c_str(), psQuote(target).c_str(), psQuote(workDir).c_str(),
                  psQuote(icon).c_str());
}

std::string shortcutScript(const std::string& link, const std::string& target, const std::string& workDir,
                           const std::string& icon) {
    return format("$ws=New-Object -ComObject WScript.Shell; $s=$ws.CreateShortcut('%s'); $s.TargetPath='%s'; "
                  "$s.WorkingDirectory='%s'; $s.Description='QAV v1.0 BETA'; $s.IconLocation='%s,0'; $s.Save()",
                  psQuote(link).c_str(), psQuote(target).c_str(), psQuote(workDir).c_str(), psQuote(icon).c_str());
}

}  // namespace qav
