/*
 * Reads a window's text with two timed messages, first its length, then its content.
 */
#include "tests/doubles/window_text_win.h"

#include <vector>

namespace qav {

std::wstring textOf(HWND w) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return std::wstring();
    // WM_GETTEXT's size counts the terminating null, its result does not: 5 characters need 6.
    std::vector<wchar_t> buf(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 5000,
                        &got);
    return std::wstring(buf.data(), got);
}

}  // namespace qav
