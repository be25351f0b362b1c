/*
 * Asks Windows for the times and working set of the current process and turns them into seconds
 * and bytes.
 */
#include <windows.h>
#include <psapi.h>

#include "tools/qav_modem/process_stats.h"

namespace qav::tool {

namespace {

double seconds(const FILETIME& t) {
    ULARGE_INTEGER v;
    // The union joins the two halves: high 1 and low 0 make 2^32 units, about 429.5 s.
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<double>(v.QuadPart) / 1e7;  // 100-ns units
}

bool memoryCounters(PROCESS_MEMORY_COUNTERS& c) {
    // The structure must carry its own size before the call.
    c.cb = sizeof c;
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) != 0;
}

}  // namespace

double cpuSeconds() {
    FILETIME created, exited, kernel, user;
    // A failed call gives 0 here, not the -1 of the memory figures.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return seconds(kernel) + seconds(user);
}

int64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS c;
    return memoryCounters(c) ? static_cast<int64_t>(c.WorkingSetSize) : -1;
}

int64_t peakResidentBytes() {
    PROCESS_MEMORY_COUNTERS c;
    return memoryCounters(c) ? static_cast<int64_t>(c.PeakWorkingSetSize) : -1;
}

}  // namespace qav::tool
