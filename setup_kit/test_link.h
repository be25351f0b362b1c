#pragma once
// A real link to a folder for tests of code that must not go through one:
// a symbolic link natively; under Windows a symbolic link, which Wine
// accepts and then does not make, so there a Unix symbolic link is made
// instead, which Wine shows to the program as a reparse point, as Windows
// shows a junction. (Wine shows a Unix link to a file as the file itself.)

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "setup_kit/file_entry.h"
#include "setup_kit/file_tree.h"

#ifdef _WIN32
#include <windows.h>

#include "common/wstr.h"
#endif

namespace qav {

#ifdef _WIN32
namespace test_link_detail {

using ToUnix = char*(CDECL*)(const wchar_t*);

// Wine's own export; null under Windows.
inline ToUnix wineToUnix() {
    return reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The Unix path of a Windows path under Wine, "" elsewhere.
inline std::string unixPath(const std::string& path) {
    ToUnix toUnix = wineToUnix();
    if (toUnix == nullptr) return std::string();
    char* converted = toUnix(wstr(path).c_str());
    if (converted == nullptr) return std::string();
    std::string out(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return out;
}

// Wine starts the system's ln but cannot wait for it: the link's arrival
// tells that it ran.
inline bool unixLink(const std::string& target, const std::string& link) {
    std::filesystem::path linkPath = fsPath(link);
    std::string unixTarget = unixPath(target);
    std::string folder = unixPath(utf8Path(linkPath.parent_path()));
    if (unixTarget.empty() || folder.empty()) return false;
    std::wstring line = wstr("ln -s \"" + unixTarget + "\" \"" + folder + "/" + utf8Path(linkPath.filename()) + "\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < 200; ++i) {
        Result<EntryKind> kind = entryKind(link);
        if (kind.ok() && kind.Value == EntryKind::Link) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace test_link_detail
#endif

// Whether a link to a folder that is not empty stays when it is removed.
// Windows removes the link itself; Wine 8 looks into the folder it points
// at and refuses (ERROR_DIR_NOT_EMPTY), so there the link stays, still a
// link, and what it points at is whole all the same.
inline bool folderLinksStayWhenRemoved() {
#ifdef _WIN32
    return test_link_detail::wineToUnix() != nullptr;
#else
    return false;
#endif
}

// Makes link point at target; whether it is there now.
inline bool makeLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (isFolder(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    CreateSymbolicLinkW(wstr(link).c_str(), wstr(target).c_str(), flags);
    Result<EntryKind> kind = entryKind(link);
    if (kind.ok() && kind.Value == EntryKind::Link) return true;
    return test_link_detail::unixLink(target, link);
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
#endif
}

}  // namespace qav
