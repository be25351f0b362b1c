/*
 * Looks up the text of a Windows error code, trims its end and converts it, falling back to the
 * bare number when no text is left.
 */
#include "common/system_error_win.h"

#include "common/format.h"
#include "common/wstr.h"

namespace qav {

std::string systemErrorText(DWORD code, HMODULE module) {
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments
    // are passed to fill them.
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER this argument receives a pointer to a new buffer, hence
    // the cast; LocalFree releases it below.
    DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text != nullptr) {
        std::wstring w(text, n);
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
        out = narrow(w);
    }
    if (text != nullptr) LocalFree(text);
    if (out.empty()) out = format("Windows error %lu", static_cast<unsigned long>(code));
    return out;
}

}  // namespace qav
