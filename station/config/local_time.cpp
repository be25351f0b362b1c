/*
 * Formats a local time as fixed-width text, 19 characters for a four-digit year.
 */
#include "station/config/local_time.h"

#include "common/format.h"

namespace qav {

std::string localTimestamp(std::time_t t) {
    std::tm tm = localTime(t);
    // tm holds March 2024 as year 124 and month 2.
    return format("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
}

}  // namespace qav
