#include "station/ui/tone_setup.h"

#include <cstdlib>

namespace qav {

std::optional<CalibrationTone> toneForLabel(const std::string& label) {
    for (const ToneChoice& c : kToneChoices)
        if (label == c.Label) return c.Tone;
    return std::nullopt;
}

std::chrono::milliseconds toneLengthForLabel(const std::string& label) {
    char* end = nullptr;
    const long seconds = std::strtol(label.c_str(), &end, 10);
    if (end == label.c_str() || std::string(end) != " s") return toneLengthForLabel(kToneLengthDefault);
    return boundedToneLength(std::chrono::seconds(seconds));
}

}  // namespace qav
