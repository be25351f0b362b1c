#include "station/modem/calibration_tone.h"

#include <algorithm>
#include <cmath>

#include "station/modem/bell202.h"

namespace qav {

std::string toneName(CalibrationTone tone) {
    switch (tone) {
        case CalibrationTone::Mark: return "mark 1200 Hz";
        case CalibrationTone::Space: return "space 2200 Hz";
        case CalibrationTone::Alternating: break;
    }
    return "alternating 1200/2200 Hz";
}

std::chrono::milliseconds boundedToneLength(std::chrono::milliseconds length) {
    return std::clamp<std::chrono::milliseconds>(length, kToneShortest, kToneLongest);
}

std::vector<int16_t> calibrationTone(CalibrationTone tone, std::chrono::milliseconds length, double amplitude) {
    if (!(amplitude >= 0.0)) amplitude = 0.0;
    if (amplitude > 1.0) amplitude = 1.0;
    const size_t count = static_cast<size_t>(boundedToneLength(length).count()) * bell202::kSampleRate / 1000;
    std::vector<int16_t> samples;
    samples.reserve(count);
    double hz = tone == CalibrationTone::Space ? bell202::kSpaceHz : bell202::kMarkHz;
    // One running angle for both tones: a change of tone changes only its
    // step, so the wave goes on without a jump.
    double phi = 0.0;
    for (size_t i = 0; i < count; ++i) {
        if (tone == CalibrationTone::Alternating && i > 0 && i % bell202::kSamplesPerBit == 0)
            hz = hz == bell202::kMarkHz ? bell202::kSpaceHz : bell202::kMarkHz;
        samples.push_back(static_cast<int16_t>(std::sin(phi) * bell202::kFullScale * amplitude));
        phi += hz * bell202::kTwoPi / bell202::kSampleRate;
        if (phi > bell202::kTwoPi) phi -= bell202::kTwoPi;
    }
    return samples;
}

}  // namespace qav
