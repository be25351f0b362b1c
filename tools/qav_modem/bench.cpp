#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/dcd.h"
#include "station/modem/demod.h"
#include "tools/qav_modem/commands.h"

namespace qav::tool {

namespace {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls, in seconds.
double medianSeconds(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double seconds, double audioSeconds) {
    const char* unit = "ms";
    double shown = seconds * 1e3;
    if (seconds < 1e-3) {
        unit = "us";
        shown = seconds * 1e6;
    }
    std::printf("%-40s median %9.3f %s  %10.0fx real time\n", what, shown, unit, audioSeconds / seconds);
}

std::vector<int16_t> noise(size_t n, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<int16_t> out(n);
    for (auto& s : out) s = static_cast<int16_t>(std::clamp(dist(rng), -32768.0, 32767.0));
    return out;
}

}  // namespace

int runBench(const std::vector<std::string>&) {
    const double rate = bell202::kSampleRate;
    volatile size_t sink = 0;

    std::vector<int16_t> noiseBlock = noise(144000, 3000, 1);
    double noiseTime = medianSeconds(21, [&] { sink = sink + decodeBell202(noiseBlock).Frames.size(); });
    report("decodeBell202, 3-s noise block", noiseTime, 3.0);

    Result<Bytes> frame = makeAX25("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1",
                                   "!4903.50N/07201.75W>QAV benchmark frame with a typical comment");
    std::vector<int16_t> burst = modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs,
                                          bell202::kTxAmplitude);
    std::vector<int16_t> frameBlock = noise(144000, 300, 2);
    for (size_t i = 0; i < burst.size() && i + 20000 < frameBlock.size(); ++i)
        frameBlock[i + 20000] = static_cast<int16_t>(std::clamp(frameBlock[i + 20000] + burst[i], -32768, 32767));
    double frameTime = medianSeconds(21, [&] { sink = sink + decodeBell202(frameBlock).Frames.size(); });
    report("decodeBell202, 3-s block with one frame", frameTime, 3.0);

    std::vector<int16_t> dcdBlock(burst.begin(), burst.begin() + 4096);
    initDCDToneTables();
    double dcdTime = medianSeconds(2001, [&] { sink = sink + (bell202DCD(dcdBlock).Asserted ? 1 : 0); });
    report("bell202DCD, 4096-sample block", dcdTime, 4096 / rate);

    Result<Bytes> hundred = makeAX25("N0CALL", "APRS", "", std::string(82, 'x'));
    std::vector<int16_t> out;
    double modTime = medianSeconds(51, [&] {
        out = modulate(hundred.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    });
    char label[64];
    std::snprintf(label, sizeof label, "modulate, %zu-byte frame", hundred.Value.size());
    report(label, modTime, static_cast<double>(out.size()) / rate);
    return sink == static_cast<size_t>(-1) ? 1 : 0;
}

}  // namespace qav::tool
