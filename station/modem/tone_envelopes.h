#pragma once
// The strength of the two Bell 202 tones in a sliding window: a pair of
// quadrature correlators per tone, whose magnitudes do not depend on the
// phase of the received tone.

#include <cstddef>
#include <vector>

namespace qav::dsp {

class ToneEnvelopes {
public:
    // rate: samples per second of the input, above 4400 Hz. window: the
    // correlation length in samples, at least 2; about one bit time is the
    // matched length.
    ToneEnvelopes(double rate, int window);

    // n samples in; mark[i] and space[i] are the amplitudes of 1200 Hz and
    // 2200 Hz in the window ending with x[i]. Any split of the input into
    // calls gives the same amplitudes, to the bit.
    void push(const float* x, size_t n, float* mark, float* space);

    // One sample in, as above.
    void push(float x, float& mark, float& space) { push(&x, 1, &mark, &space); }

    void reset();

private:
    size_t n_;
    std::vector<float> markI_, markQ_, spaceI_, spaceQ_;  // the references, oldest sample first
    std::vector<float> history_;  // the last n_ - 1 samples, oldest first, then the new ones
};

}  // namespace qav::dsp
