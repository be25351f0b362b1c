#pragma once
// Replays a recording through the receive path's decisions: 4096-sample
// blocks at their own pace, the level carrier with its 750 ms hang, a decode
// window of the last 3 s (1/3 s while quiet) cut at most every 450 ms, and a
// monitor line reported only when not reported in the last 3 s. Time is the
// recording's own, so the result does not depend on the machine's speed.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace qav::tool {

struct ReplayStats {
    uint64_t Blocks = 0;
    uint64_t Jobs = 0;
    uint64_t JobsWithFrames = 0;
    uint64_t FramesReported = 0;
    uint64_t FailedCandidates = 0;  // jobs with a candidate but no good frame
    double AudioSeconds = 0;
};

class ReplayDecoder {
public:
    using LineSink = std::function<void(const std::string& line)>;

    ReplayDecoder(int64_t threshold, LineSink onLine);

    // Feeds the next block of the recording.
    void feed(SampleView block);
    const ReplayStats& stats() const { return stats_; }

    static constexpr size_t kBlockSamples = 4096;

private:
    void decodeJob();

    int64_t threshold_;
    LineSink onLine_;
    ReplayStats stats_;
    int64_t nowSamples_ = 0;           // recording time at the end of the last block
    int64_t lastCarrier_ = -1;         // sample time of the last carrier block, -1 = never
    int64_t lastQueued_ = -1;          // sample time of the last job, -1 = never
    std::vector<int16_t> window_;
    std::map<std::string, int64_t> lastLines_;
};

}  // namespace qav::tool
