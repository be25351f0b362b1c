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

    // One sample in; mark and space are the amplitudes of 1200 Hz and
    // 2200 Hz in the window ending with it.
    void push(float x, float& mark, float& space) {
        history_[at_] = history_[at_ + n_] = x;
        at_ = at_ + 1 == n_ ? 0 : at_ + 1;
        correlate(mark, space);
    }

    void reset();

private:
    void correlate(float& mark, float& space) const;

    size_t n_;
    std::vector<float> markI_, markQ_, spaceI_, spaceQ_;  // the references, oldest sample first
    std::vector<float> history_;                          // the window twice, so it is contiguous
    size_t at_ = 0;
};

}  // namespace qav::dsp
