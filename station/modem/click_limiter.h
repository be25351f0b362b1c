#pragma once
// Holds clicks down to the size of the signal: each sample is clipped at a
// little above the recent RMS, so an impulse many times louder than the
// tones moves the tone correlators no more than a bit period of signal
// would. The RMS follows the clipped samples, so clicks hardly raise it.

#include <algorithm>
#include <cmath>

namespace qav::dsp {

class ClickLimiter {
public:
    // rate: samples per second, above 0.
    explicit ClickLimiter(double rate) : follow_(static_cast<float>(1.0 / (0.02 * rate))) {}

    float push(float x) {
        float y = x;
        // Most samples are well inside the limit, which the squares show
        // without the square root (in double, where a float's square is
        // exact, with a margin above the roundings of the limit): the root
        // waits on the last sample and the next sample on it, so it is taken
        // only for samples near the limit or beyond it.
        const double square = static_cast<double>(x) * static_cast<double>(x);
        if (square > kSurelyInside * static_cast<double>(meanSquare_)) {
            const float limit = kClip * std::sqrt(meanSquare_);
            y = meanSquare_ > 0 ? std::clamp(x, -limit, limit) : x;
        }
        meanSquare_ += follow_ * (y * y - meanSquare_);
        return y;
    }

    void reset() { meanSquare_ = 0; }

private:
    static constexpr float kClip = 1.6f;  // a sine's peak is 1.41 times its RMS
    static constexpr double kSurelyInside = static_cast<double>(kClip) * static_cast<double>(kClip) * (1 - 1e-6);
    float follow_;
    float meanSquare_ = 0;
};

}  // namespace qav::dsp
