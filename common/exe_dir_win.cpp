#include "common/exe_dir.h"

#include <windows.h>

#include <vector>

#include "common/wstr.h"

namespace qav {

std::string exeDir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return ".";
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            size_t sep = path.find_last_of(L"\\/");
            if (sep == std::wstring::npos) return ".";
            return narrow(path.substr(0, sep));
        }
        if (buf.size() >= 32768) return ".";
        buf.resize(buf.size() * 2);
    }
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    char last = dir.back();
    if (last == '\\' || last == '/') return dir + name;
    return dir + "\\" + name;
}

}  // namespace qav
