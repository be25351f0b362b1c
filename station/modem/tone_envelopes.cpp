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
      history_(2 * n_, 0.0f) {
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

void ToneEnvelopes::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    at_ = 0;
}

void ToneEnvelopes::correlate(float& mark, float& space) const {
    const float* x = history_.data() + at_;
    float mi = 0, mq = 0, si = 0, sq = 0;
    for (size_t k = 0; k < n_; ++k) {
        mi += markI_[k] * x[k];
        mq += markQ_[k] * x[k];
        si += spaceI_[k] * x[k];
        sq += spaceQ_[k] * x[k];
    }
    mark = std::sqrt(mi * mi + mq * mq);
    space = std::sqrt(si * si + sq * sq);
}

}  // namespace qav::dsp
