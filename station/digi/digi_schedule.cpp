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
    // The closing station's transmitter takes no new repeat.
    if (hooks_.Closing->closing()) {
        hooks_.Events->log("DIGI DROP closing " + line);
        return;
    }
    if (seen_.digiDuplicate(digiHoldOff(cfg), repeat.Fingerprint, hooks_.Time->now())) {
        hooks_.Events->log("DIGI DUPLICATE suppressed " + line);
        hooks_.Events->monitorLine("DIGI DUPLICATE: " + line);
        return;
    }
    hooks_.Events->log("DIGI RX " + line);
    hooks_.Events->monitorLine("DIGI RX: " + line);
    const SteadyTime earliest = hooks_.Time->now() + digiDelay(cfg.DigiCall, repeat.Fingerprint);
    hooks_.Schedule(DigiCandidate{repeat.Fingerprint, cfg, line, frame, std::move(repeat.Frame), std::move(repeat.Text)},
                    earliest);
}

}  // namespace qav
