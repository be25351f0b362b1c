#pragma once
// The calibration tones' controls in the Radio / Audio Setup dialog: the
// tone and the length the operator picks, as the lists show them.

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "station/modem/calibration_tone.h"

namespace qav {

struct ToneChoice {
    const char* Label;
    CalibrationTone Tone;
};
constexpr std::array<ToneChoice, 3> kToneChoices = {{
    {"MARK 1200 Hz", CalibrationTone::Mark},
    {"SPACE 2200 Hz", CalibrationTone::Space},
    {"ALTERNATING 1200/2200", CalibrationTone::Alternating},
}};

constexpr std::array<const char*, 5> kToneLengthChoices = {"5 s", "10 s", "20 s", "30 s", "60 s"};
constexpr const char* kToneLengthDefault = "10 s";

constexpr const char* kTonesCaption = "TX Tones";
constexpr const char* kTonesSendText = "SEND TONES";
constexpr const char* kTonesStopText = "STOP TONES";

// The tone of a label in kToneChoices, if it is one.
std::optional<CalibrationTone> toneForLabel(const std::string& label);
// The length a label reads ("10 s"), bounded as the tones bound it; the
// default's when it does not read as one.
std::chrono::milliseconds toneLengthForLabel(const std::string& label);

}  // namespace qav
