#include "station/modem/fir.h"

#include <algorithm>
#include <cmath>

#include "station/modem/float4.h"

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
    : taps_(taps.rbegin(), taps.rend()), history_(taps.size() - 1, 0.0f), factor_(static_cast<size_t>(factor)) {}

void Decimator::reset() {
    history_.assign(taps_.size() - 1, 0.0f);
    phase_ = 0;
}

bool Decimator::push(float x, float& out) {
    one_.clear();
    push(&x, 1, one_);
    if (one_.empty()) return false;
    out = one_[0];
    return true;
}

void Decimator::push(const float* x, size_t n, std::vector<float>& out) {
    const size_t taps = taps_.size();
    history_.insert(history_.end(), x, x + n);
    const size_t total = history_.size();
    // The window of the next output starts here and ends factor - phase_
    // samples into the new ones.
    const size_t start = factor_ - phase_ - 1;
    const size_t firstEnd = start + taps - 1;
    const size_t outputs = firstEnd < total ? (total - 1 - firstEnd) / factor_ + 1 : 0;
    phase_ = (phase_ + n) % factor_;
    if (outputs > 0) {
        // Each output is summed tap by tap in the order of a plain dot
        // product, but eight outputs side by side in vector registers; the
        // sums are those of one output at a time. Dealing the samples out by
        // phase makes each tap's samples for consecutive outputs contiguous.
        const size_t span = outputs + (taps - 1) / factor_;
        phases_.resize(factor_ * span);
        for (size_t r = 0; r < factor_; ++r) {
            float* p = phases_.data() + r * span;
            for (size_t m = 0; m < span && start + m * factor_ + r < total; ++m) p[m] = history_[start + m * factor_ + r];
        }
        // Where each tap's samples begin among the dealt-out ones.
        starts_.resize(taps);
        for (size_t k = 0; k < taps; ++k) starts_[k] = (k % factor_) * span + k / factor_;
        sums_.resize(outputs);
        float* sums = sums_.data();
        size_t j = 0;
        for (; j + 8 <= outputs; j += 8) {
            Float4 acc0{}, acc1{};
            for (size_t k = 0; k < taps; ++k) {
                const float* p = phases_.data() + starts_[k] + j;
                acc0 += taps_[k] * load4(p);
                acc1 += taps_[k] * load4(p + 4);
            }
            store4(sums + j, acc0);
            store4(sums + j + 4, acc1);
        }
        for (; j < outputs; ++j) {
            float acc = 0;
            for (size_t k = 0; k < taps; ++k) acc += taps_[k] * phases_[starts_[k] + j];
            sums[j] = acc;
        }
        out.insert(out.end(), sums_.begin(), sums_.end());
    }
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(taps - 1));
}

}  // namespace qav::dsp
