#pragma once
#include <ctime>
#include <string>

namespace qav {

// The broken-down local time of t, safe to call from any thread.
std::tm localTime(std::time_t t);

// Local wall-clock time of t as "2024-03-07 09:05:02".
std::string localTimestamp(std::time_t t);

}  // namespace qav
