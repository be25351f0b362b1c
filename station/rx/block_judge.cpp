#include "station/rx/block_judge.h"

#include <cmath>

#include "station/modem/dcd.h"

namespace qav {

namespace {

bool isZero(SteadyTime t) { return t == SteadyTime{}; }

double blockRMS(SampleView block) {
    if (block.size == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < block.size; ++i) sum += static_cast<double>(block[i]) * block[i];
    return std::sqrt(sum / static_cast<double>(block.size));
}

}  // namespace

BlockLevel measureBlock(SampleView block) { return BlockLevel{blockRMS(block), bell202DCD(block).Asserted}; }

void BlockJudge::restart(int64_t threshold) {
    threshold_ = threshold;
    window_.clear();
    capture_.clear();
    lastQueued_ = lastCarrier_ = lastDCD_ = SteadyTime{};
    carrierNow_ = dcdNow_ = false;
    noiseRMS_ = 0;
    judgedThisRun_ = false;
}

BlockVerdict BlockJudge::judge(SampleView block, BlockLevel level, SteadyTime now) {
    bool energyBusy = false;
    if (noiseRMS_ <= 0) {
        noiseRMS_ = level.RMS;
    } else if (level.Tones) {
        // Bell 202 tones are a signal, not noise: the floor stays.
    } else if (level.RMS > kNoiseFactor * noiseRMS_ && level.RMS - noiseRMS_ > kNoiseMargin) {
        energyBusy = true;
    } else {
        noiseRMS_ = 0.98 * noiseRMS_ + 0.02 * level.RMS;
    }
    dcdNow_ = level.Tones || energyBusy;
    if (dcdNow_) lastDCD_ = now;
    carrierNow_ = level.RMS >= static_cast<double>(threshold_);
    if (carrierNow_) lastCarrier_ = now;
    const bool recent = carrierNow_ || (!isZero(lastCarrier_) && now - lastCarrier_ < kCarrierHang);
    capture_.append(block);
    window_.append(block);
    if (!recent) window_.keepLast(kQuietWindow);

    BlockVerdict verdict;
    verdict.Carrier = carrierNow_;
    verdict.FirstOfRun = !judgedThisRun_;
    judgedThisRun_ = true;
    if (recent && (isZero(lastQueued_) || now - lastQueued_ >= kJobInterval)) {
        lastQueued_ = now;
        WindowJob& job = verdict.Job.emplace();
        job.carrier = carrierNow_;
        if (!spares_.empty()) {
            job.samples = std::move(spares_.back());
            spares_.pop_back();
        } else {
            job.samples.reserve(kRecentWindow);
        }
        window_.copyTo(job.samples);
    }
    return verdict;
}

bool BlockJudge::busyAt(SteadyTime now) const {
    if (dcdNow_) return true;
    return !isZero(lastDCD_) && now - lastDCD_ < kDCDHold;
}

void BlockJudge::recycle(std::vector<int16_t> samples) {
    // One job waits while another is decoded: two spares cover both.
    constexpr size_t kMaxSpares = 2;
    if (spares_.size() < kMaxSpares) spares_.push_back(std::move(samples));
}

}  // namespace qav
