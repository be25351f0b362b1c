#include "station/modem/calibration_tone.h"

#include <algorithm>

#include "station/modem/afsk.h"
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
    const size_t count = static_cast<size_t>(boundedToneLength(length).count()) * bell202::kSampleRate / 1000;
    // As bits: a 1 keeps the tone and a 0 changes it, so a steady mark is
    // all ones, a steady space one change and then ones, and the
    // alternation a mark bit and then zeros.
    std::vector<uint8_t> bits((count + bell202::kSamplesPerBit - 1) / bell202::kSamplesPerBit,
                              tone == CalibrationTone::Alternating ? 0 : 1);
    if (!bits.empty()) bits[0] = tone == CalibrationTone::Space ? 0 : 1;
    std::vector<int16_t> samples = nrziTones(bits, amplitude);
    samples.resize(count);
    return samples;
}

}  // namespace qav
