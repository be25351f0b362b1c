#pragma once
// Receive paused while the transmitter is in use. A transmission and the PTT
// test pause it the same way: the release settle before anything is keyed,
// and on every way out, once paused, the resume settle and the resume.

#include <chrono>
#include <functional>
#include <string>

#include "common/clock.h"
#include "station/config/config.h"
#include "station/rx/rx_engine.h"

namespace qav {

class ReceivePause {
public:
    // Pauses receive; when it was running, says "RX RELEASE SETTLE <time>"
    // and waits that long on clock.
    ReceivePause(const std::function<PausedRX()>& pause, std::function<void(const PausedRX& paused)> resume,
                 Clock& clock, const Config& cfg, std::function<void(const std::string& what)> say);
    // When receive was running: says "RX RESUME SETTLE <time>" and waits
    // (unless resumeAtOnce was called), then resumes it.
    ~ReceivePause();
    ReceivePause(const ReceivePause&) = delete;
    ReceivePause& operator=(const ReceivePause&) = delete;

    // Resume without the settle: nothing was keyed.
    void resumeAtOnce() { settle_ = false; }

private:
    const std::function<void(const PausedRX& paused)> resume_;
    Clock& clock_;
    const std::chrono::milliseconds resumeSettle_;
    const std::function<void(const std::string& what)> say_;
    PausedRX paused_;
    bool settle_ = true;
};

}  // namespace qav
