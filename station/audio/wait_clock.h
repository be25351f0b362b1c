#pragma once
// How the audio and receive code reads the time and sleeps, so that a test
// can state "4 s later" instead of waiting for it.

#include <chrono>
#include <functional>

namespace qav {

using SteadyTime = std::chrono::steady_clock::time_point;

struct WaitClock {
    std::function<SteadyTime()> Now;
    std::function<void(std::chrono::nanoseconds)> Sleep;
};

// The monotonic clock and a real sleep.
WaitClock systemWaitClock();

}  // namespace qav
