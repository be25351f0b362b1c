#pragma once
// Block demodulator for Bell 202 audio with a brute-force bit-clock search,
// HDLC frame recovery and FCS check.

#include <string>
#include <vector>

#include "common/bytes.h"

namespace qav {

struct DecodedFrame {
    std::string Line;  // monitor line from parseAX25
    Bytes Frame;       // frame as received, FCS included
};

struct DecodeResult {
    std::vector<DecodedFrame> Frames;  // discovery order, distinct monitor lines
    bool CandidateSeen = false;        // some run of >= 8 bits between two flags
};

// Running tone correlations of a block: entry j+1 = entry j + tone(j) * x[j].
struct ToneSums {
    std::vector<double> MarkCos, MarkSin, SpaceCos, SpaceSin;  // n + 1 entries each
};

ToneSums toneSums(SampleView samples);

// Every frame with a good FCS in a block of 48 kHz audio. For blocks of up to
// 3 s the working arrays (about 4.7 MB) stay with the calling thread and are
// reused by its next call.
DecodeResult decodeBell202(SampleView samples);

// One candidate bit period (samples per bit), every whole-sample phase offset.
// Periods below 1 sample give nothing; only the samples the sums cover count.
DecodeResult decodeBell202Clock(SampleView samples, const ToneSums& sums, double bitPeriod);

}  // namespace qav
