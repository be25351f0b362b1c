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

    // n input samples; the outputs they complete are appended to out. Any
    // split of the input into calls gives the same outputs, to the bit.
    void push(const float* x, size_t n, std::vector<float>& out);

    // One input sample; true, with out set, when it completes an output.
    bool push(float x, float& out);

    void reset();

private:
    std::vector<float> taps_;     // reversed, to meet the samples oldest first
    std::vector<float> history_;  // the last taps - 1 samples, oldest first, then the ones being filtered
    std::vector<float> phases_;   // the samples dealt out by their place in a decimation period
    std::vector<size_t> starts_;
    std::vector<float> sums_;
    std::vector<float> one_;
    size_t factor_;
    size_t phase_ = 0;  // samples since the last output
};

}  // namespace qav::dsp
