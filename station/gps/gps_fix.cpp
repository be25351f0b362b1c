#include "station/gps/gps_fix.h"

namespace qav {

GPSFix GPSState::current(SteadyTime now) const {
    GPSFix copy;
    {
        std::lock_guard<std::mutex> lock(mu_);
        copy = fix_;
    }
    if (copy.Valid && now - copy.Seen > kFixMaxAge) copy.Valid = false;
    return copy;
}

std::string GPSState::status() const {
    std::lock_guard<std::mutex> lock(mu_);
    return status_;
}

void GPSState::accept(GPSFix fix, bool keepMotion) {
    std::lock_guard<std::mutex> lock(mu_);
    if (keepMotion) {
        fix.SpeedKnots = fix_.SpeedKnots;
        fix.Course = fix_.Course;
    }
    fix_ = fix;
    status_.clear();
}

void GPSState::setStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = text;
}

void GPSState::clearFix(const std::string& status) {
    std::lock_guard<std::mutex> lock(mu_);
    fix_ = GPSFix{};
    status_ = status;
}

}  // namespace qav
