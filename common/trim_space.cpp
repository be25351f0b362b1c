#include "common/trim_space.h"

#include <array>

namespace qav {

namespace {

// The UTF-8 forms of every white-space code point above U+007F. None of them
// can end inside a longer sequence, so matching bytes at either end of the
// text is the same as decoding the first or last character.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t leadingSpaceLength(std::string_view text) {
    if (isAsciiSpace(text.front())) return 1;
    for (std::string_view space : kWideSpaces)
        if (text.substr(0, space.size()) == space) return space.size();
    return 0;
}

size_t trailingSpaceLength(std::string_view text) {
    if (isAsciiSpace(text.back())) return 1;
    for (std::string_view space : kWideSpaces)
        if (text.size() >= space.size() && text.substr(text.size() - space.size()) == space)
            return space.size();
    return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
    while (!text.empty()) {
        size_t n = leadingSpaceLength(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        size_t n = trailingSpaceLength(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

}  // namespace qav
