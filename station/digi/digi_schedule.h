#pragma once
// What the digipeater does with each newly received frame: asks the path
// transform whether to repeat it, suppresses packets already repeated
// within the hold-off, and hands each remaining repeat to the transmitter
// with the time its per-packet delay ends; the transmitter waits for that,
// and then for a clear channel.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/bytes.h"
#include "common/clock.h"
#include "common/sha256.h"
#include "station/config/config.h"
#include "station/station_closing.h"
#include "station/station_events.h"

namespace qav {

// One repeat, from acceptance to the transmitter.
struct DigiCandidate {
    Sha256Digest Fingerprint{};
    Config Cfg;                // as it stood when the frame was received
    std::string ReceivedLine;
    Bytes Received;
    Bytes Frame;               // the frame to send
    std::string Line;          // its monitor line
};

// `digiDelay`: 180 to 500 ms, the same for every copy of a packet at one
// station, different between digipeater callsigns.
std::chrono::milliseconds digiDelay(const std::string& digiCall, const Sha256Digest& fingerprint);

// The configured hold-off, or 30 s when it is below 10 s.
std::chrono::seconds digiHoldOff(const Config& cfg);

// `digiSeen`, the duplicate table. Ages are measured on the monotonic clock:
// a change of the system's date must neither suppress packets for hours
// nor let repeats through.
class DigiSeen {
public:
    // True when the packet was accepted within the hold-off (measured from
    // its first accepted copy); otherwise it is recorded now and false.
    // Older entries are pruned first.
    bool digiDuplicate(std::chrono::seconds hold, const Sha256Digest& fingerprint, SteadyTime now);
    void digiForget(const Sha256Digest& fingerprint);
    size_t size() const;

private:
    mutable std::mutex digiSeenMu;  // guards seen_
    std::map<Sha256Digest, SteadyTime> seen_;
};

struct DigiScheduleHooks {
    Clock* Time = nullptr;
    std::function<Config()> CurrentConfig;
    StationEvents* Events = nullptr;
    // The station's: once it is closing, no new repeat is accepted.
    const StationClosing* Closing = nullptr;
    // Hands an accepted repeat to the transmitter, which waits until
    // earliest and then for a clear channel.
    std::function<void(DigiCandidate candidate, SteadyTime earliest)> Schedule;
};

class DigiScheduler {
public:
    explicit DigiScheduler(DigiScheduleHooks hooks) : hooks_(std::move(hooks)) {}

    // `maybeScheduleDigipeat`: on the decode worker's thread, once per newly
    // received frame; never waits for the repeat.
    void maybeScheduleDigipeat(const std::string& line, const Bytes& frame);

    // A repeat dropped or failed: a later copy may be repeated.
    void digiForget(const Sha256Digest& fingerprint) { seen_.digiForget(fingerprint); }

    const DigiSeen& seen() const { return seen_; }

private:
    const DigiScheduleHooks hooks_;
    DigiSeen seen_;
};

}  // namespace qav
