#include "station/digi/digi_schedule.h"

#include "common/format.h"
#include "common/ascii_case.h"
#include "station/digi/digipeat.h"

namespace qav {

std::chrono::milliseconds digiDelay(const std::string& digiCall, const Sha256Digest& fingerprint) {
    Bytes input(fingerprint.begin(), fingerprint.end());
    const std::string call = asciiUpper(digiCall);
    input.insert(input.end(), call.begin(), call.end());
    const Sha256Digest d = sha256(input.data(), input.size());
    const unsigned n = static_cast<unsigned>(d[0]) | (static_cast<unsigned>(d[1]) << 8);
    return std::chrono::milliseconds(n % 321 + 180);
}

std::chrono::seconds digiHoldOff(const Config& cfg) {
    return std::chrono::seconds(cfg.DigiDupeSeconds < 10 ? 30 : cfg.DigiDupeSeconds);
}

bool DigiSeen::digiDuplicate(std::chrono::seconds hold, const Sha256Digest& fingerprint, SteadyTime now) {
    std::lock_guard<std::mutex> lock(digiSeenMu);
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it->second > hold) it = seen_.erase(it);
        else ++it;
    }
    if (seen_.count(fingerprint) != 0) return true;
    seen_[fingerprint] = now;
    return false;
}

void DigiSeen::digiForget(const Sha256Digest& fingerprint) {
    std::lock_guard<std::mutex> lock(digiSeenMu);
    seen_.erase(fingerprint);
}

size_t DigiSeen::size() const {
    std::lock_guard<std::mutex> lock(digiSeenMu);
    return seen_.size();
}

void DigiScheduler::maybeScheduleDigipeat(const std::string& line, const Bytes& frame) {
    const Config cfg = hooks_.CurrentConfig();
    DigipeatResult repeat = transformDigipeat(frame, cfg);
    if (!repeat.Ok) return;
    // A scheduling thread started now would only join the threads the
    // closing station waits for, and could key after the wait.
    if (hooks_.Closing()) {
        hooks_.Log("DIGI DROP closing " + line);
        return;
    }
    if (seen_.digiDuplicate(digiHoldOff(cfg), repeat.Fingerprint, hooks_.Time->now())) {
        hooks_.Log("DIGI DUPLICATE suppressed " + line);
        hooks_.MonitorLine("DIGI DUPLICATE: " + line);
        return;
    }
    hooks_.Log("DIGI RX " + line);
    hooks_.MonitorLine("DIGI RX: " + line);
    DigiCandidate c{repeat.Fingerprint, cfg, line, frame, std::move(repeat.Frame), std::move(repeat.Text)};
    hooks_.Spawn([this, c = std::move(c)]() mutable { schedule(std::move(c)); });
}

bool DigiScheduler::waitForClearChannel() {
    Clock& clock = *hooks_.Time;
    const SteadyTime deadline = clock.now() + kClearWait;
    while (hooks_.ChannelBusy() && clock.now() < deadline)
        if (clock.waitFor(kBusyPoll, *hooks_.Stop)) return true;
    return !hooks_.ChannelBusy();
}

void DigiScheduler::schedule(DigiCandidate c) {
    if (!hooks_.Time->waitFor(digiDelay(c.Cfg.DigiCall, c.Fingerprint), *hooks_.Stop) && !waitForClearChannel()) {
        seen_.digiForget(c.Fingerprint);
        hooks_.Log("DIGI DROP DCD busy " + c.ReceivedLine);
        hooks_.MonitorLine("DIGI DROP DCD BUSY: " + c.ReceivedLine);
        return;
    }
    hooks_.Log("DIGI DCD clear - scheduling TX " + c.Line);
    hooks_.StartTransmit(std::move(c));
}

}  // namespace qav
