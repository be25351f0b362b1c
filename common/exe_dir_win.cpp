/*
 * Asks Windows for the running program's path in UTF-16, growing the buffer until it fits, and
 * cuts the converted path at the last separator of either kind.
 */
#include "common/exe_dir.h"

#include <windows.h>

#include <vector>

#include "common/wstr.h"

namespace qav {

std::string exePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        // A truncated path returns n equal to the buffer size, so only a smaller n proves that all
        // of it fitted.
        if (n < buf.size()) return narrow(std::wstring(buf.data(), n));
        // Doubling from MAX_PATH (260) ends at 33280; a path that does not fit even there counts
        // as not found.
        if (buf.size() >= 32768) return std::string();
        buf.resize(buf.size() * 2);
    }
}

std::string exeDir() {
    std::string path = exePath();
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos) return ".";
    return path.substr(0, sep);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    char last = dir.back();
    if (last == '\\' || last == '/') return dir + name;
    return dir + "\\" + name;
}

}  // namespace qav
