/*
 * Decides whether a block holds Bell 202 tones by judging it in separate 40-sample windows. Each
 * window loud enough to count is correlated with both tones, and the share of loud windows
 * dominated by one tone is the confidence. Windows are independent, so the tables always start at
 * phase zero and no state passes between blocks. The self-test runs the same detector on modulated
 * flags and on silence.
 */
#include "station/modem/dcd.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "common/format.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"

namespace qav {

namespace {

// One full cycle of the 1200 Hz mark tone at 48 kHz.
constexpr size_t kWindow = 40;
constexpr size_t kMinBlock = 400;
// Sum of squares over a window: 40 × 80², so a window below RMS 80 is not judged.
constexpr double kEnergyFloor = 256000.0;
// The window length squared, 40 × 40. With it a full-cycle sine of peak A has tone power A²/4
// against a mean square of A²/2, a ratio of 0.5.
constexpr double kPowerNorm = 1600.0;
constexpr double kTonalRatio = 0.38;
constexpr int kMinLoudWindows = 10;
constexpr double kConfidenceThreshold = 0.4;
constexpr size_t kSelfTestBlock = 4096;

// 2π × 1200 and 2π × 2200, radians per second.
constexpr double kMarkOmega = 7539.822368615503;
constexpr double kSpaceOmega = 13823.00767579509;

double gMarkCos[kWindow], gMarkSin[kWindow], gSpaceCos[kWindow], gSpaceSin[kWindow];
std::once_flag gTablesOnce;

}  // namespace

void initDCDToneTables() {
    // Threads arriving during the fill wait here until it is done, so none reads a half-filled
    // table.
    std::call_once(gTablesOnce, [] {
        for (size_t k = 0; k < kWindow; ++k) {
            const double kd = static_cast<double>(k);
            gMarkCos[k] = std::cos(kMarkOmega * kd / 48000);
            gMarkSin[k] = std::sin(kMarkOmega * kd / 48000);
            gSpaceCos[k] = std::cos(kd * kSpaceOmega / 48000);
            gSpaceSin[k] = std::sin(kd * kSpaceOmega / 48000);
        }
    });
}

DCDResult bell202DCD(SampleView samples) {
    // Fewer than 400 samples cannot hold the ten loud windows needed below.
    if (samples.size < kMinBlock) return {};
    initDCDToneTables();
    int loud = 0, tonal = 0;
    // A partial window at the end is left out.
    for (size_t start = 0; start + kWindow <= samples.size; start += kWindow) {
        const int16_t* x = samples.data + start;
        double e = 0, cm = 0, sm = 0, cs = 0, ss = 0;
        for (size_t k = 0; k < kWindow; ++k) {
            const double v = x[k];
            e += v * v;
            cm += v * gMarkCos[k];
            sm += v * gMarkSin[k];
            cs += v * gSpaceCos[k];
            ss += v * gSpaceSin[k];
        }
        // Quiet windows count neither for nor against, so a short burst in silence can still reach
        // full confidence. This also keeps the mean square below from being zero.
        if (e < kEnergyFloor) continue;
        ++loud;
        const double markPower = (cm * cm + sm * sm) / kPowerNorm;
        const double spacePower = (cs * cs + ss * ss) / kPowerNorm;
        const double meanSquare = e / static_cast<double>(kWindow);
        // The stronger tone alone is compared, as a bit carries one tone at a time.
        if ((markPower > spacePower ? markPower : spacePower) / meanSquare >= kTonalRatio) ++tonal;
    }
    // Too little evidence gives confidence 0, and the division below never sees zero loud windows.
    if (loud < kMinLoudWindows) return {};
    const double confidence = static_cast<double>(tonal) / static_cast<double>(loud);
    return {confidence >= kConfidenceThreshold, confidence};
}

Error validateDCDCore() {
    Result<Bytes> frame = makeAX25("K1ABC", "APRS", "WIDE1-1", "QAV BETA DCD TEST");
    if (!frame.ok()) return frame.Err;
    const std::vector<int16_t> audio =
        modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    // The view below spans the whole self-test block, so shorter audio would be read past its end.
    if (audio.size() < kSelfTestBlock) return Error::fail("DCD self-test waveform too short");
    // The 300 ms of opening flags last 14400 samples, so these first 4096 hold flags only.
    const DCDResult onFlags = bell202DCD(SampleView(audio.data(), kSelfTestBlock));
    if (!onFlags.Asserted || onFlags.Confidence < kConfidenceThreshold) {
        return Error::fail(format("Bell-202 DCD self-test did not assert (confidence %.2f)", onFlags.Confidence));
    }
    const std::vector<int16_t> silence(kSelfTestBlock, 0);
    const DCDResult onSilence = bell202DCD(silence);
    if (onSilence.Asserted) {
        return Error::fail(
            format("Bell-202 DCD self-test falsely asserted on silence (confidence %.2f)", onSilence.Confidence));
    }
    return Error();
}

}  // namespace qav
