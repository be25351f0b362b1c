/*
 * Lets one thread cut short the waits of others through a flag that is set and read under one
 * mutex.
 */
#include "common/clock.h"

#include <thread>

namespace qav {

void StopSignal::give() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        given_ = true;
    }
    cv_.notify_all();
}

bool StopSignal::given() const {
    std::lock_guard<std::mutex> lock(mu_);
    return given_;
}

bool StopSignal::waitUntil(SteadyTime deadline) const {
    std::unique_lock<std::mutex> lock(mu_);
    // The flag is tested before blocking too, so a stop given earlier returns true at once; a
    // spurious wake just waits on.
    return cv_.wait_until(lock, deadline, [this] { return given_; });
}

bool StopSignal::waitFor(std::chrono::nanoseconds d) const {
    return waitUntil(std::chrono::steady_clock::now() + std::chrono::duration_cast<SteadyTime::duration>(d));
}

void SystemClock::sleep(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }

}  // namespace qav
