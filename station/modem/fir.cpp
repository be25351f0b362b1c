#include "station/modem/fir.h"

#include <algorithm>
#include <cmath>

namespace qav::dsp {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

std::vector<float> lowPassTaps(double cutoffHz, double rate, int taps) {
    std::vector<double> h(static_cast<size_t>(taps));
    const double fc = cutoffHz / rate;
    const double mid = (taps - 1) / 2.0;
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        const double t = k - mid;
        const double sinc = t == 0 ? 2 * fc : std::sin(2 * kPi * fc * t) / (kPi * t);
        const double window = taps == 1 ? 1 : 0.54 - 0.46 * std::cos(2 * kPi * k / (taps - 1));
        h[static_cast<size_t>(k)] = sinc * window;
        sum += h[static_cast<size_t>(k)];
    }
    std::vector<float> out(h.size());
    std::transform(h.begin(), h.end(), out.begin(), [sum](double v) { return static_cast<float>(v / sum); });
    return out;
}

Decimator::Decimator(std::vector<float> taps, int factor)
    : taps_(taps.rbegin(), taps.rend()), history_(2 * taps.size(), 0.0f), factor_(factor) {}

void Decimator::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    at_ = 0;
    phase_ = 0;
}

float Decimator::dot() const {
    // history_[at_ .. at_ + n) holds the last n samples, oldest first.
    const float* x = history_.data() + at_;
    float acc = 0;
    for (size_t k = 0; k < taps_.size(); ++k) acc += taps_[k] * x[k];
    return acc;
}

}  // namespace qav::dsp
