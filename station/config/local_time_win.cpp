/*
 * Windows local time through localtime_s, which fills the caller's own tm.
 */
#include "station/config/local_time.h"

namespace qav {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace qav
