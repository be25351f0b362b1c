#pragma once
// Bell 202 carrier detect on one block of unsquelched audio, and its
// start-up self-test.

#include "common/bytes.h"
#include "common/error.h"

namespace qav {

struct DCDResult {
    bool Asserted = false;
    double Confidence = 0.0;  // tonal share of loud windows, 0 when undecided
};

// Fills the 40-entry tone tables once for the life of the program; safe
// when several threads arrive first together.
void initDCDToneTables();

// No allocation and no trigonometry once the tables exist.
DCDResult bell202DCD(SampleView samples);

Error validateDCDCore();

}  // namespace qav
