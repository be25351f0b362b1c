/*
 * Supplies a WaitClock that reads steady_clock and blocks the calling thread.
 */
#include "station/audio/wait_clock.h"

#include <thread>

namespace qav {

WaitClock systemWaitClock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }};
}

}  // namespace qav
