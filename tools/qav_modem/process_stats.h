#pragma once
// What the running process has used so far, for the figures qav-modem prints.

#include <cstdint>

namespace qav::tool {

// Processor time of the whole process (user + system), in seconds.
double cpuSeconds();

// Resident memory now and at its peak, in bytes; -1 when unknown.
int64_t residentBytes();
int64_t peakResidentBytes();

}  // namespace qav::tool
