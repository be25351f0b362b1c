#pragma once
// The receive engine's judgement of each captured block, apart from the
// device and the threads: the noise floor, the level carrier and its hang,
// the channel-busy hold, when to cut a decode job, the decode window, the
// last 4 s kept for the capture file, and the spare storage jobs are cut
// into. It decides; whoever feeds it (the capture thread, or a replay of a
// recording) does what the verdict says. It has no lock: one thread feeds
// it, and guarding what other threads read from it is its owner's job.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/clock.h"
#include "station/rx/decode_queue.h"
#include "station/rx/sample_ring.h"

namespace qav {

struct BlockLevel {
    double RMS = 0;
    bool Tones = false;  // the Bell 202 carrier detector's verdict
};

// Measured apart from the judgement, so that an owner guarding its judge
// does not hold the lock while the carrier detector runs.
BlockLevel measureBlock(SampleView block);

struct BlockVerdict {
    bool Carrier = false;     // the block's level carrier
    bool FirstOfRun = false;  // the first block judged since the last restart
    // A job cut at this block, to be offered to the decoder; without one,
    // the block's carrier goes to the window instead.
    std::optional<WindowJob> Job;
};

class BlockJudge {
public:
    static constexpr auto kCarrierHang = std::chrono::milliseconds(750);
    static constexpr auto kJobInterval = std::chrono::milliseconds(450);
    static constexpr size_t kRecentWindow = 144000;    // 3 s
    static constexpr size_t kQuietWindow = 16000;      // 1/3 s
    static constexpr size_t kCaptureSamples = 192000;  // 4 s
    static constexpr auto kDCDHold = std::chrono::milliseconds(140);
    static constexpr double kNoiseFactor = 2.2;
    static constexpr double kNoiseMargin = 800;

    // The fresh state of a new run with this level threshold. Spare
    // storage is kept: it holds nothing of the last run.
    void restart(int64_t threshold);

    // One block, completed at now.
    BlockVerdict judge(SampleView block, BlockLevel level, SteadyTime now);

    // Busy while blocks are judged busy and for 140 ms after the last one.
    bool busyAt(SteadyTime now) const;

    // A decoded job's samples, back for a later job's window copy: cutting
    // then copies into storage it already has instead of asking the
    // allocator every 450 ms.
    void recycle(std::vector<int16_t> samples);

    double noiseRMS() const { return noiseRMS_; }
    bool carrierNow() const { return carrierNow_; }
    bool dcdNow() const { return dcdNow_; }
    size_t decodeWindow() const { return window_.size(); }  // samples
    size_t captured() const { return capture_.size(); }     // samples
    // The samples kept for the capture file, oldest first.
    std::vector<int16_t> capture() const { return capture_.copy(); }

private:
    int64_t threshold_ = 0;
    double noiseRMS_ = 0;  // 0 until the first block sets it
    bool carrierNow_ = false;
    SteadyTime lastCarrier_{};  // zero = never in this run
    bool dcdNow_ = false;
    SteadyTime lastDCD_{};
    SteadyTime lastQueued_{};
    bool judgedThisRun_ = false;
    SampleRing window_{kRecentWindow};
    SampleRing capture_{kCaptureSamples};
    std::vector<std::vector<int16_t>> spares_;
};

}  // namespace qav
