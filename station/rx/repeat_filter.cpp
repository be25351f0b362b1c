/*
 * Keeps a map from line to last report time; each call first picks out the unreported lines, then
 * prunes.
 */
#include "station/rx/repeat_filter.h"

namespace qav {

std::vector<size_t> RepeatFilter::markReported(const std::vector<std::string>& lines, SteadyTime now) {
    std::vector<size_t> accepted;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto it = lastReported_.find(lines[i]);
        if (it != lastReported_.end() && now - it->second <= kRepeatWindow) continue;
        // Recorded inside the loop, so a second copy within one call is already a repeat.
        lastReported_[lines[i]] = now;
        accepted.push_back(i);
    }
    for (auto it = lastReported_.begin(); it != lastReported_.end();) {
        if (now - it->second > kLinePruneAge) it = lastReported_.erase(it);
        else ++it;
    }
    return accepted;
}

}  // namespace qav
