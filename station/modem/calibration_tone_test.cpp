#include "station/modem/calibration_tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "station/modem/bell202.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// The frequency from the rising zero crossings between the first and the
// last, interpolated to a fraction of a sample.
double crossingFrequency(const std::vector<int16_t>& s) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles * static_cast<double>(bell202::kSampleRate) / (last - first);
}

// The power of one frequency in a stretch of samples.
double goertzel(const int16_t* s, size_t n, double hz) {
    const double w = bell202::kTwoPi * hz / bell202::kSampleRate;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        re += s[i] * std::cos(w * static_cast<double>(i));
        im += s[i] * std::sin(w * static_cast<double>(i));
    }
    return re * re + im * im;
}

TEST(CalibrationTone, SteadyTonesHaveTheirFrequencyLengthAndLevel) {
    struct Case {
        CalibrationTone tone;
        double hz;
    };
    for (const Case& c : {Case{CalibrationTone::Mark, 1200.0}, Case{CalibrationTone::Space, 2200.0}}) {
        const std::vector<int16_t> s = calibrationTone(c.tone, 10s, 0.65);
        ASSERT_EQ(s.size(), 10u * 48000u);
        EXPECT_NEAR(crossingFrequency(s), c.hz, 0.01) << toneName(c.tone);
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_NEAR(peak, 0.65 * 32767, 0.65 * 32767 * 0.01) << toneName(c.tone);
    }
}

// Each 1200-baud bit carries the other tone than the one before, and the
// phase runs on across every change: no step larger than the space tone's
// steepest.
TEST(CalibrationTone, TheAlternatingPatternChangesToneAtEveryBitWithoutAStep) {
    const std::vector<int16_t> s = calibrationTone(CalibrationTone::Alternating, 5s, 0.65);
    ASSERT_EQ(s.size(), 5u * 48000u);
    const size_t bit = bell202::kSamplesPerBit;
    for (size_t b = 0; b < s.size() / bit; ++b) {
        const double mark = goertzel(&s[b * bit], bit, 1200.0), space = goertzel(&s[b * bit], bit, 2200.0);
        ASSERT_EQ(mark > space, b % 2 == 0) << "bit " << b;
    }
    const double steepest = 0.65 * 32767 * bell202::kTwoPi * 2200.0 / 48000.0;
    for (size_t i = 1; i < s.size(); ++i)
        ASSERT_LE(std::abs(s[i] - s[i - 1]), steepest + 1.0) << "at " << i;
}

TEST(CalibrationTone, TheLengthIsBounded) {
    struct Case {
        std::chrono::milliseconds asked, given;
    };
    for (const Case& c : {Case{0ms, 5s}, Case{1s, 5s}, Case{5s, 5s}, Case{12500ms, 12500ms}, Case{60s, 60s},
                          Case{3600s, 60s}}) {
        EXPECT_EQ(boundedToneLength(c.asked), c.given) << c.asked.count();
        EXPECT_EQ(calibrationTone(CalibrationTone::Mark, c.asked, 0.5).size(),
                  static_cast<size_t>(c.given.count()) * 48u);
    }
}

}  // namespace
}  // namespace qav
