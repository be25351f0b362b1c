/*
 * Builds test audio in two stages: a clean tone signal is made from bits, then impairments are
 * added in place to the same buffer. Work stays in doubles at fractions of full scale, so the sum
 * may pass 1.0 along the way. Conversion to 16-bit samples comes last, as that is where clipping
 * and rounding happen.
 */
#include "station/modem/channel_model.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "station/modem/bell202.h"

namespace qav::channel {

namespace {

constexpr double kRate = bell202::kSampleRate;

}  // namespace

Audio afskAudio(const std::vector<uint8_t>& bits, const SenderShape& shape) {
    const double samplesPerBit = kRate / (bell202::kBitRate * shape.Clock);
    const size_t n = static_cast<size_t>(std::ceil(static_cast<double>(bits.size()) * samplesPerBit));
    Audio out(n);
    bool mark = true;
    double phase = 0;
    size_t bit = 0;
    // Recomputed from the bit index rather than summed, so fractional bit lengths do not drift. At
    // Clock 1.02 a bit is 39.22 samples, and 800 bits give ceil(31372.5) = 31373 samples.
    double nextBitAt = 0;  // sample time where bit `bit` starts
    for (size_t i = 0; i < n; ++i) {
        while (bit < bits.size() && static_cast<double>(i) >= nextBitAt) {
            if (bits[bit] == 0) mark = !mark;
            ++bit;
            nextBitAt = static_cast<double>(bit) * samplesPerBit;
        }
        out[i] = (mark ? shape.Mark : shape.Space) * std::sin(phase);
        const double hz = (mark ? bell202::kMarkHz : bell202::kSpaceHz) * shape.Clock;
        // One phase runs through both tones, so a change of tone alters only the step and the
        // sine's argument never jumps.
        phase = std::fmod(phase + bell202::kTwoPi * hz / kRate, bell202::kTwoPi);
    }
    return out;
}

double power(const Audio& audio) {
    if (audio.empty()) return 0;
    double sum = 0;
    for (double v : audio) sum += v * v;
    return sum / static_cast<double>(audio.size());
}

void addWhiteNoise(Audio& audio, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    for (double& v : audio) v += gauss(rng);
}

void addClicks(Audio& audio, double perSecond, double peak, uint32_t seed) {
    // The exponential distribution needs a rate above 0.
    if (perSecond <= 0) return;
    std::mt19937 rng(seed);
    // Gaps are in samples: 5 clicks per second gives a mean gap of 9600.
    std::exponential_distribution<double> gap(perSecond / kRate);
    std::uniform_real_distribution<double> size(0.3 * peak, peak), decayMs(0.3, 2.0), hz(300, 3000), turn(0, 6.28);
    for (double at = gap(rng); at < static_cast<double>(audio.size()); at += gap(rng)) {
        const double height = size(rng);
        const double tau = decayMs(rng) * kRate / 1000;
        const double step = bell202::kTwoPi * hz(rng) / kRate;
        const double phase = turn(rng);
        const size_t start = static_cast<size_t>(at);
        // Six time constants leave about 0.25 % of the height. The subtraction cannot wrap, since
        // the loop keeps at below the audio's size.
        const size_t len = std::min(audio.size() - start, static_cast<size_t>(6 * tau) + 1);
        for (size_t k = 0; k < len; ++k) {
            const double t = static_cast<double>(k);
            audio[start + k] += height * std::exp(-t / tau) * std::sin(step * t + phase);
        }
    }
}

void addHum(Audio& audio, double mainsHz, double rms) {
    // The buzz repeats every mains cycle: one cycle is computed and laid down
    // again and again, which keeps ten minutes of it cheap.
    const size_t cycle = static_cast<size_t>(std::lround(kRate / mainsHz));
    // A sine's peak is √2 times its RMS, so rms 0.2 gives a fundamental of peak 0.283.
    const double amplitude = rms * std::sqrt(2.0);
    // 50 harmonics at 50 Hz, 41 at 60 Hz.
    const int harmonics = static_cast<int>(2500 / mainsHz);
    Audio one(cycle);
    for (size_t i = 0; i < cycle; ++i) {
        for (int k = 1; k <= harmonics; ++k)
            one[i] += amplitude * std::sin(bell202::kTwoPi * k * double(i) / double(cycle) + 0.7 * k) / k;
    }
    for (size_t i = 0; i < audio.size(); ++i) audio[i] += one[i % cycle];
}

std::vector<int16_t> toSamples(const Audio& audio) {
    std::vector<int16_t> out(audio.size());
    // Clamping comes before the cast, so 2.0 becomes 32767 and -2.0 becomes -32768 instead of
    // overflowing; -1.0 gives -32767.
    for (size_t i = 0; i < audio.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(audio[i] * bell202::kFullScale, -32768.0, 32767.0)));
    return out;
}

}  // namespace qav::channel
