#pragma once
// The station's latest GPS fix and the GPS reader's status text: written by
// the reader thread, read by the window, the position logic, the beacon
// schedule and the transmit sequence.

#include <chrono>
#include <mutex>
#include <string>

#include "common/clock.h"

namespace qav {

struct GPSFix {
    bool Valid = false;
    double Lat = 0, Lon = 0;  // decimal degrees, north and east positive
    double SpeedKnots = 0;
    double Course = 0;        // degrees, as the receiver sent it
    WallTime At{};            // calendar time at which the sentence was accepted
    SteadyTime Seen{};        // the same moment on the monotonic clock; the fix ages by it
};

// The largest latitude and longitude either way, in degrees.
constexpr double kMaxLatitude = 90;
constexpr double kMaxLongitude = 180;

// A fix is valid for readers up to this age, inclusive.
constexpr std::chrono::seconds kFixMaxAge{10};

// The fix and the status text under one mutex, held only to copy or assign.
class GPSState {
public:
    // A copy of the latest fix whose Valid is cleared when it is more than
    // kFixMaxAge older than now; the numbers stay.
    GPSFix current(SteadyTime now) const;
    // "GPS: NO PORT", "GPS: PORT ERR", "GPS: CONFIG ERR", "GPS: NO FIX" or
    // empty once a sentence was accepted.
    std::string status() const;

    // An accepted sentence: its fix replaces the latest one and the status
    // text is cleared. With keepMotion (a GGA sentence, which carries no
    // motion) speed and course stay what the stored fix had.
    void accept(GPSFix fix, bool keepMotion);
    void setStatus(const std::string& text);
    // The reader could not open its port: no fix at all, and the status.
    void clearFix(const std::string& status);

private:
    mutable std::mutex mu_;  // the GPS mutex: guards fix_ and status_
    GPSFix fix_;
    std::string status_;
};

}  // namespace qav
