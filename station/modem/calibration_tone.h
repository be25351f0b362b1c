#pragma once
// The transmitter's calibration tones: a steady mark, a steady space, or the
// two alternating at every bit as the densest pattern of a packet does,
// phase-continuous at the modulator's level, so an operator can set the
// deviation with a receiver or a deviation meter.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qav {

enum class CalibrationTone { Mark, Space, Alternating };

// An operator busy at the radio forgets the transmitter: the tones never
// run longer than a minute, and never so short that the meter cannot settle.
constexpr std::chrono::seconds kToneShortest{5};
constexpr std::chrono::seconds kToneLongest{60};

// What the log and the dialog call it: "mark 1200 Hz", "space 2200 Hz",
// "alternating 1200/2200 Hz".
std::string toneName(CalibrationTone tone);

// length within kToneShortest ... kToneLongest.
std::chrono::milliseconds boundedToneLength(std::chrono::milliseconds length);

// The tone at 48 kHz for length (bounded), amplitude a fraction of full
// scale clamped to 0..1. The alternating pattern changes tone at every
// 1200-baud bit, the way a run of zero bits is sent.
std::vector<int16_t> calibrationTone(CalibrationTone tone, std::chrono::milliseconds length, double amplitude);

}  // namespace qav
