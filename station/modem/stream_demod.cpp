#include "station/modem/stream_demod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "station/modem/bell202.h"
#include "station/modem/bit_clock.h"
#include "station/modem/click_limiter.h"
#include "station/modem/fir.h"
#include "station/modem/hdlc_collector.h"
#include "station/modem/tone_envelopes.h"
#include "station/modem/tone_repair.h"
#include "station/modem/well_formed_frame.h"

namespace qav {

namespace {

// The tones and the bits fit comfortably in a quarter of the capture rate:
// 10 samples per bit.
constexpr int kDecimation = 4;
constexpr double kRate = static_cast<double>(bell202::kSampleRate) / kDecimation;
constexpr double kSamplesPerBit = kRate / bell202::kBitRate;
constexpr int kAntiAliasTaps = 32;
constexpr double kAntiAliasCutoffHz = 5500;
// 1.4 bit times: longer than one bit, the correlators average away more
// noise than the neighbouring bit's tone adds; measured best from 1.2 to
// 1.4 in white noise.
constexpr int kToneWindow = 14;

// Mark/space balances, in dB of mark over space, covering the tilt of
// receivers with and without de-emphasis.
constexpr double kBalancesDB[] = {-12, -9, -6, -3, 0, 3, 6, 9, 12};
constexpr size_t kSlicers = sizeof kBalancesDB / sizeof kBalancesDB[0];

// The longest frame looked for: 330 bytes is a full AX.25 frame with 8
// repeaters and 256 information bytes; stuffing adds at most a fifth.
constexpr size_t kMaxCandidateBits = 1024 * 8 * 6 / 5;
// Candidates too short for a UI frame (18 bytes) are not held for mending:
// they would take the places of copies of longer frames that end at the
// same point, and what they can hold, an S or U frame, its sender repeats
// when it goes unanswered.
constexpr size_t kMinHeldBits = 18 * 8;

// The slicers that find the same frame close it within a few bits of one
// another (in samples at the reduced rate).
constexpr uint64_t kSameEnd = 4 * static_cast<uint64_t>(kSamplesPerBit);
// How long a frame is remembered so that other slicers' copies are dropped:
// a quarter of a second.
constexpr uint64_t kRemembered = static_cast<uint64_t>(kRate / 4);
// Candidates that failed, kept until every slicer has had its say about the
// same stretch of audio: the cleanest four copies of each frame end are
// worth mending (different slicers go wrong in different places).
constexpr size_t kCopiesMended = 4;
constexpr size_t kMaxHeld = 16;
constexpr int kRepairTries = 4;

struct Slicer {
    float Gain;
    dsp::BitClock Clock{kSamplesPerBit};
    dsp::HdlcCollector Hdlc{kMaxCandidateBits};
};

struct Reported {
    Bytes Frame;
    uint64_t End;
};

// A candidate whose FCS failed, copied out of its slicer into storage that
// is kept for the next one.
struct Held {
    std::vector<uint8_t> Bits;
    std::vector<float> Confidence;
    uint64_t End = 0;
    float Score = 0;  // mean confidence: the cleanest copy of a frame is the one worth mending

    void assign(const dsp::HdlcCandidate& c, uint64_t end, float score) {
        Bits.assign(c.Bits, c.Bits + c.Size);
        Confidence.assign(c.Confidence, c.Confidence + c.Size);
        End = end;
        Score = score;
    }
};

float meanConfidence(const dsp::HdlcCandidate& c) {
    double sum = 0;
    for (size_t i = 0; i < c.Size; ++i) sum += c.Confidence[i];
    return static_cast<float>(sum / static_cast<double>(c.Size));
}

bool near(uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= kSameEnd; }

}  // namespace

struct StreamDemodulator::Impl {
    dsp::Decimator Decimate{dsp::lowPassTaps(kAntiAliasCutoffHz, bell202::kSampleRate, kAntiAliasTaps), kDecimation};
    dsp::ClickLimiter Limit{kRate};
    dsp::ToneEnvelopes Tones{kRate, kToneWindow};
    std::array<Slicer, kSlicers> Slicers;
    std::deque<Reported> Recent;
    std::array<Held, kMaxHeld> Holding;
    size_t HeldCount = 0;  // Holding[0 .. HeldCount) are waiting, oldest first
    uint64_t Now = 0;      // samples at the reduced rate

    Impl() {
        for (size_t i = 0; i < kSlicers; ++i) Slicers[i].Gain = static_cast<float>(std::pow(10.0, kBalancesDB[i] / 20));
    }

    void sample(float x, std::vector<DecodedFrame>& out) {
        float y;
        if (!Decimate.push(x, y)) return;
        ++Now;
        float mark, space;
        Tones.push(Limit.push(y), mark, space);
        for (Slicer& s : Slicers) {
            const float d = mark - s.Gain * space;
            float decision;
            if (!s.Clock.push(d, s.Hdlc.inFrame(), decision)) continue;
            const float norm = mark + s.Gain * space;
            const float confidence = norm > 0 ? std::fabs(decision) / norm : 0.0f;
            dsp::HdlcCandidate c;
            if (s.Hdlc.push(decision > 0, confidence, c)) candidate(c, out);
        }
        if (HeldCount > 0) settle(out);
    }

    void candidate(const dsp::HdlcCandidate& c, std::vector<DecodedFrame>& out) {
        Bytes frame = dsp::destuffed(c.Bits, c.Size, kShortestFrameBytes);
        if (!frame.empty()) {
            if (std::optional<std::string> line = wellFormedFrameLine(frame)) {
                report({std::move(*line), std::move(frame), true}, Now, out);
                return;
            }
            if (std::optional<std::string> line = otherFrameLine(frame)) {
                report({std::move(*line), std::move(frame), false}, Now, out);
                return;
            }
        }
        if (c.Size >= kMinHeldBits) hold(c);
    }

    void hold(const dsp::HdlcCandidate& c) {
        const float score = meanConfidence(c);
        Held* weakest = nullptr;
        size_t copies = 0;
        for (size_t i = 0; i < HeldCount; ++i) {
            Held& h = Holding[i];
            if (!near(h.End, Now)) continue;
            ++copies;
            if (!weakest || h.Score < weakest->Score) weakest = &h;
        }
        if (copies < kCopiesMended && HeldCount < kMaxHeld) Holding[HeldCount++].assign(c, Now, score);
        else if (weakest && score > weakest->Score) weakest->assign(c, Now, score);
    }

    // Held copies of a frame end that every slicer has passed: mended, the
    // cleanest copy first, only when no slicer decoded a frame ending there.
    void settle(std::vector<DecodedFrame>& out) {
        const uint64_t end = Holding[0].End;
        if (Now - end <= 2 * kSameEnd) return;
        const auto first = Holding.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(HeldCount);
        // The copies of this frame end go last, the others keep their order.
        const auto group = std::stable_partition(first, last, [&](const Held& h) { return !near(h.End, end); });
        const bool decoded = std::any_of(Recent.begin(), Recent.end(), [&](const Reported& r) { return near(r.End, end); });
        if (!decoded) {
            std::sort(group, last, [](const Held& a, const Held& b) { return a.Score > b.Score; });
            for (auto h = group; h != last; ++h) {
                dsp::HdlcCandidate c{h->Bits.data(), h->Confidence.data(), h->Bits.size()};
                if (std::optional<DecodedFrame> mended = dsp::repairTones(c, kRepairTries)) {
                    report(std::move(*mended), h->End, out);
                    break;
                }
            }
        }
        HeldCount = static_cast<size_t>(group - first);
    }

    void report(DecodedFrame frame, uint64_t end, std::vector<DecodedFrame>& out) {
        while (!Recent.empty() && Now - Recent.front().End > kRemembered) Recent.pop_front();
        for (const Reported& r : Recent) {
            if (r.Frame == frame.Frame) return;
        }
        Recent.push_back({frame.Frame, end});
        out.push_back(std::move(frame));
    }

    void reset() {
        Decimate.reset();
        Limit.reset();
        Tones.reset();
        for (Slicer& s : Slicers) {
            s.Clock.reset();
            s.Hdlc.reset();
        }
        Recent.clear();
        HeldCount = 0;
    }
};

StreamDemodulator::StreamDemodulator() : impl_(std::make_unique<Impl>()) {}
StreamDemodulator::~StreamDemodulator() = default;

void StreamDemodulator::feed(SampleView samples, std::vector<DecodedFrame>& out) {
    for (size_t i = 0; i < samples.size; ++i) impl_->sample(static_cast<float>(samples[i]), out);
}

void StreamDemodulator::reset() { impl_->reset(); }

}  // namespace qav
