#pragma once
// Windowed-sinc FIR filtering for the streaming demodulator: the low-pass
// taps and a decimator that computes only the outputs it keeps.

#include <cstddef>
#include <vector>

namespace qav::dsp {

// Low-pass taps with a Hamming window and unity gain at DC. Limits:
// 0 < cutoffHz < rate / 2, taps >= 1.
std::vector<float> lowPassTaps(double cutoffHz, double rate, int taps);

class Decimator {
public:
    // Keeps every factor-th output of the filter. Limits: taps not empty,
    // factor >= 1.
    Decimator(std::vector<float> taps, int factor);

    // One input sample; true, with out set, when it completes an output.
    bool push(float x, float& out) {
        history_[at_] = history_[at_ + taps_.size()] = x;
        at_ = at_ + 1 == taps_.size() ? 0 : at_ + 1;
        if (++phase_ < factor_) return false;
        phase_ = 0;
        out = dot();
        return true;
    }

    void reset();

private:
    float dot() const;

    std::vector<float> taps_;     // reversed, to meet the history oldest first
    std::vector<float> history_;  // the last taps samples, twice, so a window is contiguous
    size_t at_ = 0;               // where the next sample goes
    int factor_;
    int phase_ = 0;
};

}  // namespace qav::dsp
