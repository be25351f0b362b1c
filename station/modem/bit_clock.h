#pragma once
// A digital phase-locked bit clock: it follows the sender's bit timing from
// the changes of tone and says when the middle of each bit has passed, so a
// sender whose clock is off by a few percent is sampled where its bits are.

namespace qav::dsp {

class BitClock {
public:
    // samplesPerBit: the nominal bit length in input samples, at least 2.
    explicit BitClock(double samplesPerBit);

    // One discriminator sample (positive = mark). locked: the bits make
    // sense (a frame is being received), so the clock corrects gently and
    // rides out noise; otherwise it pulls in quickly. True when the middle
    // of a bit lay between the previous sample and this one, with decision
    // set to the discriminator interpolated there.
    bool push(float d, bool locked, float& decision);

    void reset();

private:
    double nominal_;     // bits per sample at the nominal bit rate
    double step_;        // bits per sample at the sender's rate as followed
    double phase_ = 0;   // bits since the last bit middle; a change of tone belongs at 0.5
    float previous_ = 0;
};

}  // namespace qav::dsp
