/*
 * Puts the clock at its nominal rate and zero phase, with reset discarding the rate learned from a
 * sender.
 */
#include "station/modem/bit_clock.h"

namespace qav::dsp {

BitClock::BitClock(double samplesPerBit) : nominal_(1.0 / samplesPerBit), step_(nominal_) {}

void BitClock::reset() {
    step_ = nominal_;
    phase_ = 0;
    previous_ = 0;
}

}  // namespace qav::dsp
