#include "station/modem/demod.h"

#include "station/modem/demod_detail.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "station/modem/ax25.h"
#include "station/modem/well_formed_frame.h"

namespace qav {

namespace {

// Radians per sample of the two tones: 2π × 1200 / 48000 and 2π × 2200 / 48000.
constexpr double kMarkStep = 0.15707963267948966;
constexpr double kSpaceStep = 0.2879793265790644;

constexpr double kPeriods[] = {40, 39.9, 40.1, 39.75, 40.25, 39.5, 40.5};
constexpr size_t kMinBlock = 400;
constexpr long long kMinSymbols = 20;
constexpr long long kMinCandidateBits = 8;
constexpr size_t kMinDestuffedBits = 16;

// The tone values of the correlation sums for the first 3 s of a block, the
// longest block the receive engine hands over. Each entry is computed with
// the very expression the sums are defined with, so a sum built from the
// table is bit for bit the sum built with sin and cos per sample.
constexpr size_t kToneTableLen = 144000;

struct ToneEntry {
    double MarkCos, MarkSin, SpaceCos, SpaceSin;
};

ToneEntry toneAt(size_t j) {
    const double x = static_cast<double>(j);
    return {std::cos(kMarkStep * x), std::sin(kMarkStep * x), std::cos(kSpaceStep * x), std::sin(kSpaceStep * x)};
}

ToneEntry gToneTable[kToneTableLen];
std::once_flag gToneTableOnce;

const ToneEntry* toneTable() {
    std::call_once(gToneTableOnce, [] {
        for (size_t j = 0; j < kToneTableLen; ++j) gToneTable[j] = toneAt(j);
    });
    return gToneTable;
}

// Round half away from zero, as std::round, for x = 0 and 1 <= x < 2^52: there
// x + 0.5 rounds, if at all, only where it enters the next power of two,
// never across an integer. With a period of at least 1 sample, k T + o is
// always 0 or at least 1.
inline long long roundNonNegative(double x) { return static_cast<long long>(x + 0.5); }

// The symbol lengths every searched period gives: a symbol of period T
// spans floor(T) or ceil(T) samples, and the periods lie within 39.5 to 40.5.
constexpr long long kShortestSymbol = 39;
constexpr long long kLongestSymbol = 41;
constexpr size_t kSymbolLengths = kLongestSymbol - kShortestSymbol + 1;

// Working arrays of a decode, reused for every offset and period.
struct Workspace {
    std::vector<uint8_t> Bits;
    std::vector<long long> Flags;
    Bytes Packed;
    // Marks[L - 39][a]: whether the symbol of L samples from a is mark, as
    // symbolPass decides it; every pass of every period reads its symbols
    // here instead of deciding each afresh. Empty when not filled.
    std::vector<uint8_t> Marks[kSymbolLengths];
};

// The decision of one symbol from the sums at its start a and end b.
inline bool markBetween(const double* mc, const double* ms, const double* sc, const double* ss, long long a,
                        long long b) {
    const double mcd = mc[b] - mc[a], msd = ms[b] - ms[a];
    const double scd = sc[b] - sc[a], ssd = ss[b] - ss[a];
    return mcd * mcd + msd * msd >= scd * scd + ssd * ssd;
}

void fillMarks(const ToneSums& sums, long long limit, Workspace& ws) {
    const double* mc = sums.MarkCos.data();
    const double* ms = sums.MarkSin.data();
    const double* sc = sums.SpaceCos.data();
    const double* ss = sums.SpaceSin.data();
    for (long long len = kShortestSymbol; len <= kLongestSymbol; ++len) {
        std::vector<uint8_t>& marks = ws.Marks[len - kShortestSymbol];
        marks.assign(static_cast<size_t>(std::max(0LL, limit - len + 1)), 0);
        for (long long a = 0; a + len <= limit; ++a) marks[static_cast<size_t>(a)] = markBetween(mc, ms, sc, ss, a, a + len);
    }
}


bool found(const std::vector<DecodedFrame>& frames, const DecodedFrame& frame) {
    return std::any_of(frames.begin(), frames.end(), [&](const DecodedFrame& f) {
        return f.UI == frame.UI && (frame.UI ? f.Line == frame.Line : f.Frame == frame.Frame);
    });
}

bool anyUI(const std::vector<DecodedFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(), [](const DecodedFrame& f) { return f.UI; });
}

// parseAX25 first: the UI frames the clock search reports are the ones it
// takes, whatever the stricter reading of other frames would say of them.
std::optional<DecodedFrame> readCandidate(const Bytes& packed) {
    if (std::optional<std::string> line = parseAX25(packed)) return DecodedFrame{std::move(*line), packed, true};
    if (std::optional<std::string> line = otherFrameLine(packed)) return DecodedFrame{std::move(*line), packed, false};
    return std::nullopt;
}

// Bits [from, to) de-stuffed and packed LSB first into packed; false when
// the candidate is abandoned (seven 1s) or leaves fewer than 16 bits. The
// bits of noise are random, so the loop avoids branching on them.
bool destuff(const uint8_t* bits, long long from, long long to, Bytes& packed) {
    packed.resize(static_cast<size_t>(to - from) / 8 + 1);
    uint8_t* out = packed.data();
    size_t kept = 0;
    unsigned ones = 0, acc = 0;
    for (long long i = from; i < to; ++i) {
        const unsigned bit = bits[i];
        const unsigned keep = bit | (ones != 5);  // a 0 after exactly five 1s is a stuff bit
        ones = (ones + 1) & (0u - bit);
        if (ones == 7) return false;
        acc |= bit << (kept & 7);
        out[kept >> 3] = static_cast<uint8_t>(acc);
        kept += keep;
        acc = (keep && (kept & 7) == 0) ? 0 : acc;
    }
    packed.resize(kept / 8);
    return kept >= kMinDestuffedBits;
}

// One phase offset: the NRZI bits of its symbols into ws.Bits (one fewer
// than the symbols) and the positions of the flags among them into ws.Flags.
// Returns the number of symbols K, 0 when N comes out below 20.
long long symbolPass(const ToneSums& sums, long long limit, double period, int o, Workspace& ws) {
    const double* mc = sums.MarkCos.data();
    const double* ms = sums.MarkSin.data();
    const double* sc = sums.SpaceCos.data();
    const double* ss = sums.SpaceSin.data();
    ws.Flags.clear();
    const long long symbols = static_cast<long long>(static_cast<double>(limit - o) / period);
    if (symbols < kMinSymbols) {
        ws.Bits.clear();
        return 0;
    }
    // b rises strictly and stays within the block, so there are at most n symbols.
    ws.Bits.resize(static_cast<size_t>(std::min(symbols, limit)));
    uint8_t* bits = ws.Bits.data();
    long long count = 0;
    bool prevMark = false;
    unsigned window = 0;
    long long nextFlag = 0;
    // The end of symbol k is the start of symbol k + 1 (the same expression),
    // so the sums at a are those read at b one step before.
    const uint8_t* marks[kSymbolLengths];
    for (size_t i = 0; i < kSymbolLengths; ++i) marks[i] = ws.Marks[i].empty() ? nullptr : ws.Marks[i].data();
    long long a = roundNonNegative(0.0 * period + o);
    for (long long k = 0; k < symbols; ++k) {
        const long long b = roundNonNegative(static_cast<double>(k + 1) * period + o);
        if (a < 0 || b > limit || b <= a) break;
        const unsigned long long lengthIndex = static_cast<unsigned long long>(b - a - kShortestSymbol);
        const uint8_t* table = lengthIndex < kSymbolLengths ? marks[lengthIndex] : nullptr;
        const bool mark = table != nullptr ? table[a] != 0 : markBetween(mc, ms, sc, ss, a, b);
        // Bit k - 1 is known once symbol k is; a flag ending at it began at k - 8.
        if (k > 0) {
            const uint8_t bit = mark == prevMark;
            bits[k - 1] = bit;
            window = ((window << 1) | bit) & 0xFF;
            const long long start = k - 8;
            // Bits p..p+7 = 0,1,1,1,1,1,1,0 pushed in order read 0x7E.
            // nextFlag starts at 0, so the zeros the window starts with
            // never make a flag at a negative position.
            if (window == 0x7E && start >= nextFlag) {
                ws.Flags.push_back(start);
                nextFlag = start + 7;
            }
        }
        prevMark = mark;
        a = b;
        ++count;
    }
    ws.Bits.resize(count > 0 ? static_cast<size_t>(count - 1) : 0);
    return count;
}

void decodeClockInto(size_t n, const ToneSums& sums, double period, Workspace& ws, DecodeResult& out) {
    const long long limit = static_cast<long long>(n);
    const int offsets = static_cast<int>(std::ceil(period));
    for (int o = 0; o < offsets; ++o) {
        if (symbolPass(sums, limit, period, o, ws) < kMinSymbols) continue;
        for (size_t f = 1; f < ws.Flags.size(); ++f) {
            const long long p = ws.Flags[f - 1], q = ws.Flags[f];
            if (q - p - 8 < kMinCandidateBits) continue;
            out.CandidateSeen = true;
            if (!destuff(ws.Bits.data(), p + 8, q, ws.Packed)) continue;
            std::optional<DecodedFrame> frame = readCandidate(ws.Packed);
            if (frame && !found(out.Frames, *frame)) out.Frames.push_back(std::move(*frame));
        }
    }
}

void fillToneSums(SampleView samples, ToneSums& sums) {
    const size_t n = samples.size;
    for (std::vector<double>* v : {&sums.MarkCos, &sums.MarkSin, &sums.SpaceCos, &sums.SpaceSin}) v->resize(n + 1);
    double* mc = sums.MarkCos.data();
    double* ms = sums.MarkSin.data();
    double* sc = sums.SpaceCos.data();
    double* ss = sums.SpaceSin.data();
    mc[0] = ms[0] = sc[0] = ss[0] = 0.0;
    const size_t tabled = std::min(n, kToneTableLen);
    const ToneEntry* table = tabled > 0 ? toneTable() : nullptr;
    for (size_t j = 0; j < n; ++j) {
        const ToneEntry t = j < tabled ? table[j] : toneAt(j);
        const double x = samples[j];
        mc[j + 1] = mc[j] + t.MarkCos * x;
        ms[j + 1] = ms[j] + t.MarkSin * x;
        sc[j + 1] = sc[j] + t.SpaceCos * x;
        ss[j + 1] = ss[j] + t.SpaceSin * x;
    }
}

// The arrays of a block of up to 3 s stay with the thread for its next
// block: the decode worker would otherwise take 4.7 MB of fresh pages from
// the system for every job, and faulting them in costs more than the decode.
// Longer blocks get arrays of their own, released after the call.
struct BlockArrays {
    ToneSums Sums;
    Workspace Work;
};

thread_local BlockArrays tRetained;

// The samples that sums handed in from outside cover: sums shorter than the
// block would otherwise be read past their end.
size_t coveredLength(SampleView samples, const ToneSums& sums) {
    size_t n = samples.size;
    for (const std::vector<double>* v : {&sums.MarkCos, &sums.MarkSin, &sums.SpaceCos, &sums.SpaceSin}) {
        n = std::min(n, v->empty() ? 0 : v->size() - 1);
    }
    return n;
}

}  // namespace

ToneSums toneSums(SampleView samples) {
    ToneSums sums;
    fillToneSums(samples, sums);
    return sums;
}

DecodeResult decodeBell202(SampleView samples) {
    DecodeResult result;
    if (samples.size < kMinBlock) return result;
    BlockArrays own;
    BlockArrays& arrays = samples.size <= kToneTableLen ? tRetained : own;
    fillToneSums(samples, arrays.Sums);
    fillMarks(arrays.Sums, static_cast<long long>(samples.size), arrays.Work);
    for (double period : kPeriods) {
        DecodeResult clock;
        decodeClockInto(samples.size, arrays.Sums, period, arrays.Work, clock);
        result.CandidateSeen = result.CandidateSeen || clock.CandidateSeen;
        for (DecodedFrame& f : clock.Frames) {
            if (!found(result.Frames, f)) result.Frames.push_back(std::move(f));
        }
        // A frame of another kind does not end the search, so which UI
        // frames a block gives does not depend on what else it carries.
        if (anyUI(result.Frames)) break;
    }
    return result;
}

namespace detail {

ClockPass clockPass(SampleView samples, const ToneSums& sums, double bitPeriod, int offset) {
    ClockPass pass;
    if (!(bitPeriod >= 1.0) || offset < 0) return pass;
    Workspace ws;
    pass.Symbols = symbolPass(sums, static_cast<long long>(coveredLength(samples, sums)), bitPeriod, offset, ws);
    pass.Bits = std::move(ws.Bits);
    pass.Flags = std::move(ws.Flags);
    return pass;
}

}  // namespace detail

DecodeResult decodeBell202Clock(SampleView samples, const ToneSums& sums, double bitPeriod) {
    DecodeResult result;
    // A period shorter than one sample is outside the clock search (and the
    // rounding above); one too long for 20 symbols yields nothing anywhere.
    const size_t n = coveredLength(samples, sums);
    if (!(bitPeriod >= 1.0) || static_cast<double>(n) / bitPeriod < static_cast<double>(kMinSymbols)) {
        return result;
    }
    Workspace ws;
    decodeClockInto(n, sums, bitPeriod, ws, result);
    return result;
}

}  // namespace qav
