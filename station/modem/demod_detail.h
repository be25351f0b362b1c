#pragma once
// The inside of one clock-search pass of the demodulator, for tests that hold
// it to the reference decoder decision by decision. Not for use by the station.

#include <vector>

#include "station/modem/demod.h"

namespace qav::detail {

struct ClockPass {
    long long Symbols = 0;       // K; 0 when the offset leaves room for fewer than 20
    std::vector<uint8_t> Bits;   // the K - 1 NRZI-decoded bits
    std::vector<long long> Flags;  // bit positions of the flags the search records
    std::vector<long long> Sevens;  // bit positions where a run of 1s reaches seven
};

// Period bitPeriod (at least 1 sample), phase offset `offset`.
ClockPass clockPass(SampleView samples, const ToneSums& sums, double bitPeriod, int offset);

// Every offset of bitPeriod computed together, as the block decoder does;
// each entry is clockPass's for its offset when that leaves room for 20
// symbols, and empty (0 symbols) otherwise.
std::vector<ClockPass> clockRows(SampleView samples, const ToneSums& sums, double bitPeriod);

}  // namespace qav::detail
