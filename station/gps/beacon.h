#pragma once
// When the station sends its position by itself: at a fixed interval, or
// adaptively by speed and turns. One yes-or-no question asked once a
// second; the memory it compares against is written by the transmit
// sequence when an APRS transmission has gone out.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "station/config/config.h"
#include "station/gps/gps_fix.h"

namespace qav {

// The last completed APRS transmission.
struct BeaconRecord {
    std::optional<SteadyTime> LastBeacon;  // none since the program started
    double LastCourse = 0;                 // the fix's course then, when it was valid
};

// The beacon memory under the beacon mutex, held only to copy or assign.
class BeaconMemory {
public:
    // A completed APRS transmission: the last beacon time becomes now and,
    // when fix is valid, the last beacon course its Course.
    void record(SteadyTime now, const GPSFix& fix);
    BeaconRecord snapshot() const;

    // A due beacon that the transmit sequence refused, for reason. It is
    // asked for again every second while the cause lasts: true when this
    // refusal is worth a log line, that is when the one before had another
    // reason or a beacon has gone out since.
    bool noteRefusal(const std::string& reason);

private:
    mutable std::mutex mu_;  // the beacon mutex: guards record_ and lastRefusal_
    BeaconRecord record_;
    std::optional<std::string> lastRefusal_;
};

// A fixed-interval text ("5 min"): its first word as a whole number of
// minutes above zero, else 10 minutes.
std::chrono::minutes intervalDuration(std::string_view text);

// The schedule's rule on stated inputs: cfg as copied, whether a
// transmission is in progress, the memory, the current fix (age applied)
// and the monotonic time now. No side effects.
bool beaconDueAt(const Config& cfg, bool txBusy, const BeaconRecord& memory, const GPSFix& fix, SteadyTime now);

}  // namespace qav
