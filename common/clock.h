#pragma once
// The one way the programs read the time and wait, so that anything that
// waits or measures age (carrier hang, settles, hold-offs, intervals, fix
// age) can be driven by a test on a stated clock instead of real time.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qav {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// A request to stop that waits can be interrupted by. Once given it stays
// given; any thread may give it or wait for it.
class StopSignal {
public:
    void give();
    bool given() const;
    // Real-time wait: true as soon as the signal is given, false when the
    // deadline passes first.
    bool waitUntil(SteadyTime deadline) const;
    bool waitFor(std::chrono::nanoseconds d) const;

private:
    mutable std::mutex mu_;  // guards given_
    mutable std::condition_variable cv_;
    bool given_ = false;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for ages and deadlines.
    virtual SteadyTime now() = 0;
    // Calendar time, for what is kept or shown as a date.
    virtual WallTime wallNow() = 0;
    virtual void sleep(std::chrono::nanoseconds d) = 0;
    // Sleeps d, or less when stop is given meanwhile; true when stopped.
    virtual bool waitFor(std::chrono::nanoseconds d, const StopSignal& stop) = 0;
};

// The system's clocks and real sleeps.
class SystemClock final : public Clock {
public:
    SteadyTime now() override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() override { return std::chrono::system_clock::now(); }
    void sleep(std::chrono::nanoseconds d) override;
    bool waitFor(std::chrono::nanoseconds d, const StopSignal& stop) override { return stop.waitFor(d); }
};

}  // namespace qav
