/*
 * Both functions fold byte by byte through one range test that consults no locale.
 */
#include "common/ascii_case.h"

namespace qav {

namespace {

char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperOf(c);
    return out;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, so unequal sizes cannot match and i stays inside both.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperOf(a[i]) != upperOf(b[i])) return false;
    return true;
}

}  // namespace qav
