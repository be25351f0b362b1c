#pragma once
// HDLC bit stream (flags, bit stuffing) and the continuous-phase Bell 202
// AFSK modulator.

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace qav {

// Leading flags, the frame's bits LSB first with a 0 stuffed after five 1s,
// trailing flags. Each element is 0 or 1.
std::vector<uint8_t> hdlcBits(ByteView frame, int leadingFlags, int trailingFlags);

// The whole transmit burst at 48 kHz: flags filling txDelayMs, the frame,
// flags filling tailMs (at least 2 flags each), NRZI onto 1200/2200 Hz.
// amplitude is a fraction of full scale, clamped to 0..1.
std::vector<int16_t> modulate(ByteView frame, int txDelayMs, int tailMs, double amplitude);

}  // namespace qav
