#include "station/modem/tone_envelopes.h"

#include <algorithm>
#include <cmath>

#include "station/modem/bell202.h"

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
    // product, but the inner loop runs over the windows, so it vectorises
    // and the sums stay those of one window at a time.
    sums_.assign(4 * n, 0.0f);
    float* mi = sums_.data();
    float* mq = mi + n;
    float* si = mq + n;
    float* sq = si + n;
    for (size_t k = 0; k < n_; ++k) {
        const float* h = history_.data() + k;
        const float a = markI_[k], b = markQ_[k], c = spaceI_[k], d = spaceQ_[k];
        for (size_t j = 0; j < n; ++j) {
            mi[j] += a * h[j];
            mq[j] += b * h[j];
            si[j] += c * h[j];
            sq[j] += d * h[j];
        }
    }
    for (size_t j = 0; j < n; ++j) {
        mark[j] = std::sqrt(mi[j] * mi[j] + mq[j] * mq[j]);
        space[j] = std::sqrt(si[j] * si[j] + sq[j] * sq[j]);
    }
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(n_ - 1));
}

}  // namespace qav::dsp
