#include "station/modem/tone_envelopes.h"

#include <algorithm>
#include <cmath>

#include "station/modem/bell202.h"
#include "station/modem/float4.h"

namespace qav::dsp {

ToneEnvelopes::ToneEnvelopes(double rate, int window)
    : n_(static_cast<size_t>(window)),
      markI_(n_),
      markQ_(n_),
      spaceI_(n_),
      spaceQ_(n_),
      history_(n_ - 1, 0.0f) {
    // Untapered: in white noise a flat window of a little over one bit
    // decides better than a tapered one of the same length, whose edges
    // count for little while its middle lets in as much noise.
    for (size_t k = 0; k < n_; ++k) {
        const double m = bell202::kTwoPi * bell202::kMarkHz * static_cast<double>(k) / rate;
        const double s = bell202::kTwoPi * bell202::kSpaceHz * static_cast<double>(k) / rate;
        markI_[k] = static_cast<float>(std::cos(m));
        markQ_[k] = static_cast<float>(std::sin(m));
        spaceI_[k] = static_cast<float>(std::cos(s));
        spaceQ_[k] = static_cast<float>(std::sin(s));
    }
}

void ToneEnvelopes::reset() { history_.assign(n_ - 1, 0.0f); }

void ToneEnvelopes::push(const float* x, size_t n, float* mark, float* space) {
    history_.insert(history_.end(), x, x + n);
    // Each window is summed sample by sample in the order of a plain dot
    // product, but eight windows side by side in vector registers; the sums
    // are those of one window at a time.
    const float* h = history_.data();
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        Float4 mi0{}, mi1{}, mq0{}, mq1{}, si0{}, si1{}, sq0{}, sq1{};
        for (size_t k = 0; k < n_; ++k) {
            const Float4 w0 = load4(h + j + k), w1 = load4(h + j + k + 4);
            mi0 += markI_[k] * w0;
            mi1 += markI_[k] * w1;
            mq0 += markQ_[k] * w0;
            mq1 += markQ_[k] * w1;
            si0 += spaceI_[k] * w0;
            si1 += spaceI_[k] * w1;
            sq0 += spaceQ_[k] * w0;
            sq1 += spaceQ_[k] * w1;
        }
        store4(mark + j, mi0 * mi0 + mq0 * mq0);
        store4(mark + j + 4, mi1 * mi1 + mq1 * mq1);
        store4(space + j, si0 * si0 + sq0 * sq0);
        store4(space + j + 4, si1 * si1 + sq1 * sq1);
    }
    for (; j < n; ++j) {
        float mi = 0, mq = 0, si = 0, sq = 0;
        for (size_t k = 0; k < n_; ++k) {
            mi += markI_[k] * h[j + k];
            mq += markQ_[k] * h[j + k];
            si += spaceI_[k] * h[j + k];
            sq += spaceQ_[k] * h[j + k];
        }
        mark[j] = mi * mi + mq * mq;
        space[j] = si * si + sq * sq;
    }
    for (j = 0; j < n; ++j) {
        mark[j] = std::sqrt(mark[j]);
        space[j] = std::sqrt(space[j]);
    }
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(n_ - 1));
}

}  // namespace qav::dsp
