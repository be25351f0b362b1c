#include "setup_kit/powershell.h"

#include <string_view>

namespace qav {

namespace {

// PowerShell ends a single-quoted string at any of these, not only at the
// apostrophe, and reads any of them doubled as the one character.
constexpr const char* kSingleQuotes[] = {
    "'",
    "\xE2\x80\x98",  // U+2018 left single quotation mark
    "\xE2\x80\x99",  // U+2019 right single quotation mark
    "\xE2\x80\x9A",  // U+201A single low-9 quotation mark
    "\xE2\x80\x9B",  // U+201B single high-reversed-9 quotation mark
};

}  // namespace

std::string psQuote(const std::string& value) {
    std::string out;
    for (size_t at = 0; at < value.size();) {
        size_t length = 1;
        for (std::string_view quote : kSingleQuotes) {
            if (value.compare(at, quote.size(), quote) == 0) {
                out.append(quote);
                length = quote.size();
                break;
            }
        }
        out.append(value, at, length);
        at += length;
    }
    return out;
}

std::vector<std::string> powershellArgs(const std::string& script) {
    return {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script};
}

}  // namespace qav
