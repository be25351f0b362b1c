/*
 * Builds printf-style text in strings sized to fit, and adds quoted text with escapes and
 * durations with a unit. format hands its arguments to formatV, which measures before it writes.
 * quote uses format for its hex escapes, and formatDuration uses fixedTrimmed for its fractions.
 */
#include "common/format.h"

#include "common/utf8.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qav {

std::string formatV(const char* fmt, va_list args) {
    va_list probe;
    // A va_list can be walked only once, so measuring uses a copy and leaves args for the writing
    // pass.
    va_copy(probe, args);
    int n = std::vsnprintf(nullptr, 0, fmt, probe);
    va_end(probe);
    // An encoding error (negative) and empty output (0) both give an empty string.
    if (n <= 0) return std::string();
    // The extra byte holds the terminating zero vsnprintf writes; the resize below drops it.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = formatV(fmt, args);
    va_end(args);
    return out;
}


std::string quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t len = utf8SequenceLength(text, i);
            if (len > 0) {
                out.append(text.substr(i, len));
                i += len;
            } else {
                // Only this one byte is escaped and decoding starts afresh at the next, so the
                // bytes C3 28 become \xc3 followed by a plain "(".
                out += format("\\x%02x", c);
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += format("\\x%02x", c);
                else out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

namespace {

// Integer part, then up to `digits` fractional digits with trailing zeros dropped.
std::string fixedTrimmed(uint64_t value, int digits) {
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    std::string out = std::to_string(value / scale);
    uint64_t frac = value % scale;
    if (frac == 0) return out;
    std::string f = std::to_string(frac);
    // Restores the leading zeros lost in the number: 1050 with 3 digits leaves 50, padded to 050,
    // so the result is 1.05 and not 1.5.
    f.insert(0, static_cast<size_t>(digits) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    return out + "." + f;
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
    int64_t ns = d.count();
    if (ns == 0) return "0s";
    std::string sign = ns < 0 ? "-" : "";
    // Negating the smallest int64_t would overflow, so 1 is added before the sign change and once
    // more in unsigned arithmetic.
    uint64_t u = ns < 0 ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
    if (u < 1000) return sign + std::to_string(u) + "ns";
    if (u < 1000000) return sign + fixedTrimmed(u, 3) + "\xC2\xB5s";
    if (u < 1000000000) return sign + fixedTrimmed(u, 6) + "ms";
    const uint64_t second = 1000000000;
    // For 62.5 s this gives 0 hours, 1 minute and a rest of 2.5 s, printed as 1m2.5s.
    uint64_t hours = u / (3600 * second);
    uint64_t minutes = (u / (60 * second)) % 60;
    uint64_t rest = u % (60 * second);
    std::string out = sign;
    if (hours > 0) out += std::to_string(hours) + "h";
    // Once hours are shown the minutes are too, even when 0, so 3600 s reads 1h0m0s.
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    return out + fixedTrimmed(rest, 9) + "s";
}

}  // namespace qav
