#pragma once
// When the station sends its position by itself: at a fixed interval, or
// adaptively by speed and turns. One yes-or-no question asked once a
// second; the memory it compares against is written by the transmit
// sequence when an APRS transmission has gone out, and when an automatic
// beacon failed at the audio or key stage and must wait before it is tried
// again.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "station/config/config.h"
#include "station/gps/gps_fix.h"

namespace qav {

// The first wait after an automatic beacon failed; each failure in a row
// doubles it, up to the beacon interval.
inline constexpr std::chrono::seconds kBeaconFirstRetry{30};

// The last completed APRS transmission, and the automatic beacons that
// failed since.
struct BeaconRecord {
    std::optional<SteadyTime> LastBeacon;  // none since the program started
    double LastCourse = 0;                 // the fix's course then, when it was valid
    // Automatic beacons failed in a row since then, the last failure's
    // time and the wait after it before the schedule tries again.
    int Failures = 0;
    std::optional<SteadyTime> LastFailure;
    std::chrono::seconds RetryWait{0};
};

// The beacon memory under the beacon mutex, held only to copy or assign.
class BeaconMemory {
public:
    // A completed APRS transmission: the last beacon time becomes now and,
    // when fix is valid, the last beacon course its Course; failures are
    // forgotten.
    void record(SteadyTime now, const GPSFix& fix);
    // An automatic beacon that failed at the audio or key stage at now,
    // with the schedule's interval then: the wait before the schedule may
    // try again (beaconRetryWait), which it returns.
    std::chrono::seconds noteFailure(SteadyTime now, std::chrono::seconds interval);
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

// The interval the schedule keeps now: the fixed interval, or the adaptive
// one for the fix (the turn rule aside).
std::chrono::seconds beaconInterval(const Config& cfg, const GPSFix& fix);

// The wait after the failures-th failure in a row (from 1):
// kBeaconFirstRetry, doubled with each further failure, never beyond
// interval.
std::chrono::seconds beaconRetryWait(int failures, std::chrono::seconds interval);

// The schedule's rule on stated inputs: cfg as copied, whether a
// transmission is in progress, the memory, the current fix (age applied)
// and the monotonic time now. No side effects.
bool beaconDueAt(const Config& cfg, bool txBusy, const BeaconRecord& memory, const GPSFix& fix, SteadyTime now);

}  // namespace qav
