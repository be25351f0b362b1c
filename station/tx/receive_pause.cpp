#include "station/tx/receive_pause.h"

#include "common/format.h"
#include "station/tx/tx_timing.h"

namespace qav {

ReceivePause::ReceivePause(const std::function<PausedRX()>& pause, std::function<void(const PausedRX& paused)> resume,
                           Clock& clock, const Config& cfg, std::function<void(const std::string& what)> say)
    : resume_(std::move(resume)), clock_(clock), resumeSettle_(rxResumeSettle(cfg)), say_(std::move(say)) {
    paused_ = pause();
    if (!paused_.WasRunning) return;
    const auto settle = rxReleaseSettle(cfg);
    say_("RX RELEASE SETTLE " + formatDuration(settle));
    clock_.sleep(settle);
}

ReceivePause::~ReceivePause() {
    if (!paused_.WasRunning) return;
    if (settle_) {
        say_("RX RESUME SETTLE " + formatDuration(resumeSettle_));
        clock_.sleep(resumeSettle_);
    }
    resume_(paused_);
}

}  // namespace qav
