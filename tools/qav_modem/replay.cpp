#include "tools/qav_modem/replay.h"

#include <cmath>

#include "station/modem/bell202.h"
#include "station/modem/demod.h"

namespace qav::tool {

namespace {

constexpr int64_t kRate = bell202::kSampleRate;
constexpr int64_t kCarrierHang = kRate * 750 / 1000;
constexpr int64_t kJobInterval = kRate * 450 / 1000;
constexpr int64_t kRepeatWindow = 3 * kRate;
constexpr int64_t kPruneAge = 30 * kRate;
constexpr size_t kBusyWindow = 144000;
constexpr size_t kQuietWindow = 16000;

double rms(SampleView block) {
    if (block.size == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < block.size; ++i) sum += static_cast<double>(block[i]) * block[i];
    return std::sqrt(sum / static_cast<double>(block.size));
}

}  // namespace

ReplayDecoder::ReplayDecoder(int64_t threshold, LineSink onLine)
    : threshold_(threshold), onLine_(std::move(onLine)) {}

void ReplayDecoder::feed(SampleView block) {
    nowSamples_ += static_cast<int64_t>(block.size);
    ++stats_.Blocks;
    stats_.AudioSeconds = static_cast<double>(nowSamples_) / kRate;

    bool carrierNow = rms(block) >= static_cast<double>(threshold_);
    if (carrierNow) lastCarrier_ = nowSamples_;
    bool recent = carrierNow || (lastCarrier_ >= 0 && nowSamples_ - lastCarrier_ < kCarrierHang);

    window_.insert(window_.end(), block.data, block.data + block.size);
    size_t keep = recent ? kBusyWindow : kQuietWindow;
    if (window_.size() > keep) window_.erase(window_.begin(), window_.end() - static_cast<ptrdiff_t>(keep));

    if (!recent || (lastQueued_ >= 0 && nowSamples_ - lastQueued_ < kJobInterval)) return;
    lastQueued_ = nowSamples_;
    decodeJob();
}

void ReplayDecoder::decodeJob() {
    ++stats_.Jobs;
    DecodeResult result = decodeBell202(window_);
    if (!result.Frames.empty()) ++stats_.JobsWithFrames;
    else if (result.CandidateSeen) ++stats_.FailedCandidates;
    for (const DecodedFrame& frame : result.Frames) {
        auto it = lastLines_.find(frame.Line);
        if (it != lastLines_.end() && nowSamples_ - it->second <= kRepeatWindow) continue;
        lastLines_[frame.Line] = nowSamples_;
        ++stats_.FramesReported;
        onLine_(frame.Line);
    }
    for (auto it = lastLines_.begin(); it != lastLines_.end();) {
        if (nowSamples_ - it->second > kPruneAge) it = lastLines_.erase(it);
        else ++it;
    }
}

}  // namespace qav::tool
