#include "station/modem/bit_clock.h"

#include <algorithm>

namespace qav::dsp {

namespace {

// Share of a timing error taken out at each change of tone.
constexpr double kPullSearching = 0.5;
constexpr double kPullLocked = 0.2;
// Share of a timing error taken as a difference of rate, so that a sender
// whose clock is off is followed without a standing timing error.
constexpr double kRateSearching = 0.04;
constexpr double kRateLocked = 0.015;
// The farthest the rate may move from the nominal one.
constexpr double kMaxRateOffset = 0.035;

}  // namespace

BitClock::BitClock(double samplesPerBit) : nominal_(1.0 / samplesPerBit), step_(nominal_) {}

void BitClock::reset() {
    step_ = nominal_;
    phase_ = 0;
    previous_ = 0;
}

bool BitClock::push(float d, bool locked, float& decision) {
    const double before = phase_;
    phase_ += step_;
    bool decided = false;
    if (phase_ >= 1.0) {
        const double t = before >= 1.0 ? 0.0 : (1.0 - before) / step_;
        decision = previous_ + static_cast<float>(t) * (d - previous_);
        phase_ -= 1.0;
        decided = true;
    }
    if ((d > 0) != (previous_ > 0)) {
        // Where between the two samples the discriminator crossed zero, and
        // how far that is from where a change of tone belongs.
        const double f = previous_ == d ? 0.5 : previous_ / static_cast<double>(previous_ - d);
        double at = (decided ? phase_ - step_ : before) + f * step_;
        if (at < 0) at += 1.0;
        const double error = at - 0.5;
        phase_ -= (locked ? kPullLocked : kPullSearching) * error;
        step_ -= (locked ? kRateLocked : kRateSearching) * error * nominal_;
        step_ = std::clamp(step_, nominal_ * (1 - kMaxRateOffset), nominal_ * (1 + kMaxRateOffset));
    }
    previous_ = d;
    return decided;
}

}  // namespace qav::dsp
