#include "setup_kit/environment.h"

#include <windows.h>

#include "common/wstr.h"

namespace qav {

std::string envVar(const std::string& name) {
    std::wstring wide = wstr(name);
    for (;;) {
        DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (n == 0) return std::string();
        std::wstring value(n, L'\0');
        DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
        // Changed in between: larger now, try again.
        if (got >= n) continue;
        value.resize(got);
        return narrow(value);
    }
}

}  // namespace qav
