#pragma once
// The waits around keying that every user of the transmitter shares. The
// Xiegu X6100 driven through Hamlib needs longer settles and answers its
// release quickly or not at all, so it gets its own values.

#include <chrono>

#include "station/config/config.h"

namespace qav {

constexpr std::chrono::milliseconds kHamlibKeyDeadline{2000};
constexpr std::chrono::milliseconds kPTTTestKeyedTime{800};

// "HAMLIB PTT" with the X6100 selected.
bool slowRigTiming(const Config& cfg);

// After pausing receive, before keying.
std::chrono::milliseconds rxReleaseSettle(const Config& cfg);
// After releasing, before receive is started again.
std::chrono::milliseconds rxResumeSettle(const Config& cfg);
// The deadline of the normal Hamlib release command.
std::chrono::milliseconds hamlibReleaseDeadline(const Config& cfg);

}  // namespace qav
