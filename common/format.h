#pragma once
// The printf verbs of the station's messages: a printf-style formatter, %q
// (double-quoted text with escapes) and %v of a duration (80ms, 1.234s, 1m2.5s).

#include <chrono>
#include <cstdarg>
#include <string>
#include <string_view>

namespace qav {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatV(const char* fmt, va_list args);

// Double-quoted, with backslash escapes for quotes, backslashes, control
// characters and bytes that are not valid UTF-8.
std::string quote(std::string_view text);

// Shortest natural form with its unit: "0s", "750ns", "1.5µs", "80ms",
// "1.234s", "1m2.5s", "1h0m0s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace qav
