/*
 * Takes processor time from getrusage and memory sizes from the text of /proc/self/status.
 */
#include "tools/qav_modem/process_stats.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace qav::tool {

namespace {

// A "Name:   1234 kB" line of /proc/self/status.
int64_t statusKiB(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == name + ":") {
            int64_t kib = -1;
            in >> kib;
            return kib;
        }
        // Drops the rest of the line, so a word within a value is never taken for a key.
        std::getline(in, key);
    }
    return -1;
}

}  // namespace

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed apart, so nothing needs carrying: 1.7 s and 0.6 s give 1
    // + 1.3.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t residentBytes() {
    int64_t kib = statusKiB("VmRSS");
    // -1 passes unscaled; multiplied, it would come out as -1024.
    return kib < 0 ? -1 : kib * 1024;
}

int64_t peakResidentBytes() {
    int64_t kib = statusKiB("VmHWM");
    return kib < 0 ? -1 : kib * 1024;
}

}  // namespace qav::tool
