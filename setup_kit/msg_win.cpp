/*
 * Finds MessageBoxW in user32.dll at run time, turns caption and text into wide strings with NUL
 * bytes made visible, and shows the box without an owner.
 */
#include "setup_kit/msg_win.h"

#include <windows.h>

#include "common/wstr.h"

namespace qav {

namespace {

using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

MessageBoxWFn messageBoxW() {
    // The lookup runs once, on the first call; a failed one is kept too, so later calls also
    // return null.
    static const MessageBoxWFn fn = [] {
        // The module is never freed, which keeps the stored pointer valid.
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        return user32 == nullptr ? nullptr
                                 : reinterpret_cast<MessageBoxWFn>(
                                       reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
    }();
    return fn;
}

std::wstring boxText(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\0') shown += "<0x00>";
        else shown += c;
    }
    return wstr(shown);
}

}  // namespace

int msg(const std::string& caption, const std::string& text, unsigned style) {
    MessageBoxWFn show = messageBoxW();
    if (show == nullptr) return 0;
    return show(nullptr, boxText(text).c_str(), boxText(caption).c_str(), style);
}

}  // namespace qav
