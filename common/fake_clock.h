#pragma once
// A clock for tests: time moves only when told to or when someone sleeps or
// waits on it, so "120 s later" costs nothing and never depends on how busy
// the machine is. Every sleep and wait is recorded.

#include <functional>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace qav {

class FakeClock final : public Clock {
public:
    explicit FakeClock(SteadyTime start = SteadyTime(std::chrono::hours(1)),
                       WallTime wallStart = WallTime(std::chrono::hours(24 * 365 * 56)))
        : now_(start), wallOffset_(wallStart.time_since_epoch() - start.time_since_epoch()) {}

    SteadyTime now() override {
        std::lock_guard<std::mutex> lock(mu_);
        return now_;
    }
    // Moves with the monotonic time.
    WallTime wallNow() override {
        std::lock_guard<std::mutex> lock(mu_);
        return WallTime(std::chrono::duration_cast<WallTime::duration>(now_.time_since_epoch() + wallOffset_));
    }
    void sleep(std::chrono::nanoseconds d) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            sleeps_.push_back(d);
            now_ += std::chrono::duration_cast<SteadyTime::duration>(d);
        }
        if (OnSleep) OnSleep(d);
    }
    // A stop already given ends the wait at once; otherwise the whole time
    // passes (a stop given meanwhile is seen by the next wait).
    bool waitFor(std::chrono::nanoseconds d, const StopSignal& stop) override {
        if (stop.given()) return true;
        sleep(d);
        return stop.given();
    }

    void set(SteadyTime t) {
        std::lock_guard<std::mutex> lock(mu_);
        now_ = t;
    }
    void advance(std::chrono::nanoseconds d) {
        std::lock_guard<std::mutex> lock(mu_);
        now_ += std::chrono::duration_cast<SteadyTime::duration>(d);
    }
    // Moves the calendar alone, as when the system's date is set.
    void shiftWall(std::chrono::nanoseconds d) {
        std::lock_guard<std::mutex> lock(mu_);
        wallOffset_ += d;
    }
    std::vector<std::chrono::nanoseconds> sleeps() const {
        std::lock_guard<std::mutex> lock(mu_);
        return sleeps_;
    }

    // Runs after each sleep has moved the time, on the sleeping thread; set
    // it before the clock is shared.
    std::function<void(std::chrono::nanoseconds)> OnSleep;

private:
    mutable std::mutex mu_;  // guards everything below
    SteadyTime now_;
    std::chrono::nanoseconds wallOffset_;
    std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace qav
