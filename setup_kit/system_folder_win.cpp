/*
 * Asks Windows for its system folder and joins program names to it.
 */
#include "setup_kit/system_folder_win.h"

#include <windows.h>

#include "common/exe_dir.h"
#include "common/wstr.h"

namespace qav {

std::string systemFolder() {
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and the needed size when buf is too small; both
    // give the fixed path.
    return n > 0 && n < MAX_PATH ? narrow(std::wstring(buf, n)) : std::string("C:\\Windows\\System32");
}

std::string systemProgram(const std::string& relative) { return joinPath(systemFolder(), relative); }

}  // namespace qav
