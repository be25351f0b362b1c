#include "station/gps/beacon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/config/choices.h"

namespace qav {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr minutes kDefaultInterval{10};
constexpr minutes kNoFixInterval{15};
constexpr seconds kTurnMinElapsed{60};
constexpr double kTurnMinKnots = 2;
constexpr double kTurnMinDegrees = 30;

// The adaptive interval for a valid fix's speed.
minutes adaptiveInterval(double knots) {
    if (knots >= 45) return minutes(2);
    if (knots >= 10) return minutes(3);
    if (knots >= 1) return minutes(5);
    return minutes(15);
}

// The smaller angle between two courses, 0 ... 180.
double courseChange(double a, double b) {
    double change = std::fabs(a - b);
    return change > 180 ? 360 - change : change;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void BeaconMemory::record(SteadyTime now, const GPSFix& fix) {
    std::lock_guard<std::mutex> lock(mu_);
    record_.LastBeacon = now;
    if (fix.Valid) record_.LastCourse = fix.Course;
    record_.Failures = 0;
    record_.LastFailure.reset();
    record_.RetryWait = seconds(0);
    lastRefusal_.reset();
}

std::chrono::seconds BeaconMemory::noteFailure(SteadyTime now, std::chrono::seconds interval) {
    std::lock_guard<std::mutex> lock(mu_);
    ++record_.Failures;
    record_.LastFailure = now;
    record_.RetryWait = beaconRetryWait(record_.Failures, interval);
    return record_.RetryWait;
}

bool BeaconMemory::noteRefusal(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mu_);
    if (lastRefusal_ == reason) return false;
    lastRefusal_ = reason;
    return true;
}

BeaconRecord BeaconMemory::snapshot() const {
    std::lock_guard<std::mutex> lock(mu_);
    return record_;
}

minutes intervalDuration(std::string_view text) {
    std::string_view rest = trimSpace(text);
    size_t end = 0;
    while (end < rest.size() && !isAsciiSpace(rest[end])) ++end;
    Result<int64_t> count = parseInteger(rest.substr(0, end));
    // Beyond this many minutes the interval no longer fits the clock's
    // nanoseconds.
    constexpr int64_t kMaxMinutes = std::numeric_limits<int64_t>::max() / 60 / 1000000000;
    if (!count.ok() || count.Value <= 0 || count.Value > kMaxMinutes) return kDefaultInterval;
    return minutes(count.Value);
}

seconds beaconInterval(const Config& cfg, const GPSFix& fix) {
    if (beaconModeOf(cfg.BeaconMode) == BeaconModeKind::FixedInterval) return intervalDuration(cfg.FixedInterval);
    return fix.Valid ? adaptiveInterval(fix.SpeedKnots) : kNoFixInterval;
}

seconds beaconRetryWait(int failures, seconds interval) {
    seconds wait = kBeaconFirstRetry;
    for (int i = 1; i < failures && wait < interval; ++i) wait *= 2;
    return std::min(wait, interval);
}

bool beaconDueAt(const Config& cfg, bool txBusy, const BeaconRecord& memory, const GPSFix& fix, SteadyTime now) {
    const BeaconModeKind beaconMode = beaconModeOf(cfg.BeaconMode);
    if (modeOf(cfg.Mode) != ModeKind::APRS || beaconMode == BeaconModeKind::Off) return false;
    if (txBusy || trimSpace(cfg.MyCall).empty()) return false;
    if (memory.LastFailure && now - *memory.LastFailure < memory.RetryWait) return false;
    if (!memory.LastBeacon) return true;
    const auto elapsed = now - *memory.LastBeacon;
    if (beaconMode != BeaconModeKind::FixedInterval && fix.Valid && elapsed >= kTurnMinElapsed &&
        fix.SpeedKnots >= kTurnMinKnots && courseChange(fix.Course, memory.LastCourse) >= kTurnMinDegrees)
        return true;
    return elapsed >= beaconInterval(cfg, fix);
}

}  // namespace qav
