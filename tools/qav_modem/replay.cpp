#include "tools/qav_modem/replay.h"

#include "station/modem/bell202.h"

namespace qav::tool {

namespace {

// Any fixed origin: only differences of times matter.
const SteadyTime kOrigin = SteadyTime(std::chrono::hours(1));

RXEngineHooks replayHooks(Clock* clock, DecodeQueue* queue, ReplayStats* stats) {
    RXEngineHooks hooks;
    hooks.Time = clock;
    hooks.Log = [](const std::string&) {};
    hooks.Post = [](RXUpdate) {};
    hooks.Offer = [queue, stats](rxDecodeJob job) {
        ++stats->JobsCut;
        return queue->offer(std::move(job));
    };
    return hooks;
}

}  // namespace

StationReplay::StationReplay(int64_t threshold, LineSink onLine)
    : onLine_(std::move(onLine)), clock_(kOrigin), engine_(replayHooks(&clock_, &queue_, &stats_)) {
    engine_.beginReplay(threshold);
    worker_.Time = &clock_;
    worker_.Log = [](const std::string&) {};
    worker_.Digipeat = [](const std::string&, const Bytes&) {};
    worker_.Post = [](RXUpdate) {};
}

void StationReplay::capture(SampleView block) {
    samples_ += block.size;
    ++stats_.Blocks;
    stats_.AudioSeconds = static_cast<double>(samples_) / bell202::kSampleRate;
    // The block is complete when its last sample has arrived.
    clock_.set(kOrigin + std::chrono::nanoseconds(samples_ * 1000000000ULL / bell202::kSampleRate));
    engine_.process(block);
}

void StationReplay::decodePending() {
    std::optional<rxDecodeJob> job = queue_.tryTake();
    if (!job) return;
    DecodeJobResult r = runDecodeJob(engine_, std::move(*job), worker_);
    ++stats_.JobsDecoded;
    if (r.FramesFound > 0) ++stats_.JobsWithFrames;
    else if (r.CandidateSeen) ++stats_.FailedCandidates;
    for (const std::string& line : r.Update.Lines) {
        ++stats_.FramesReported;
        onLine_(line);
    }
}

}  // namespace qav::tool
