#pragma once
// Repeat suppression for the decode worker: a frame heard again within 3 s
// of its report is not reported again, whichever demodulator heard it and
// whatever receive did in between (a pause for a transmission, a restart).
// UI frames are told apart by their whole monitor line, bytes as received;
// the decode worker gives other frames keys of their own.
//
// Not locked: one decode worker at a time uses a filter. It lives apart from
// the receive engine, so that stopping or pausing capture cannot reset it.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "common/clock.h"

namespace qav {

class RepeatFilter {
public:
    static constexpr auto kRepeatWindow = std::chrono::seconds(3);
    static constexpr auto kLinePruneAge = std::chrono::seconds(30);

    // Of lines (in order), the indexes of those not reported within the last
    // 3 s, which are recorded as reported at now; then entries older than
    // 30 s are forgotten. A repeat counts from the last report, not from the
    // last hearing.
    std::vector<size_t> markReported(const std::vector<std::string>& lines, SteadyTime now);

    size_t reportedLineCount() const { return lastReported_.size(); }

private:
    std::map<std::string, SteadyTime> lastReported_;
};

}  // namespace qav
