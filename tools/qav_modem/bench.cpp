#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/dcd.h"
#include "station/modem/demod.h"
#include "station/modem/stream_demod.h"
#include "tools/qav_modem/commands.h"
#include "tools/qav_modem/process_stats.h"
#include "tools/qav_modem/replay.h"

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

// A channel that is never quiet: back-to-back packets, each one different,
// 100 ms apart, over noise; made block by block so that hours of it take no
// memory.
class BusyChannel {
public:
    BusyChannel() : noise_(noise(bell202::kSampleRate, 300, 3)) {}

    std::vector<int16_t> next(size_t n) {
        std::vector<int16_t> out(n);
        for (int16_t& v : out) {
            if (at_ == burst_.size()) startBurst();
            int s = noise_[noiseAt_++ % noise_.size()] + burst_[at_++];
            v = static_cast<int16_t>(std::clamp(s, -32768, 32767));
        }
        return out;
    }
    uint64_t packetsSent() const { return sent_; }

private:
    void startBurst() {
        ++sent_;
        Result<Bytes> frame =
            makeAX25("N0CALL-" + std::to_string(sent_ % 16), "APRS", "WIDE1-1,WIDE2-1",
                     "!4903.50N/07201.75W>busy channel packet " + std::to_string(sent_));
        burst_ = modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
        burst_.insert(burst_.end(), bell202::kSampleRate / 10, 0);
        at_ = 0;
    }

    std::vector<int16_t> noise_;
    std::vector<int16_t> burst_;
    size_t at_ = 0;
    size_t noiseAt_ = 0;
    uint64_t sent_ = 0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr double kBlockSeconds = 4096.0 / 48000.0;
constexpr double kMiB = 1024.0 * 1024.0;

// The capture thread's work per block and the decode worker's per job and
// per block, on 60 s of a busy channel with threshold 0 (every block is
// carrier, so a job is cut every 450 ms), both demodulators running.
void benchBusyMinute() {
    BusyChannel channel;
    StationReplay replay(0, ReplayDemods{}, [&](const std::string&) {});
    std::vector<double> plainBlocks, cuttingBlocks, jobs, streamed;
    const uint64_t blocks = static_cast<uint64_t>(60.0 / kBlockSeconds);
    for (uint64_t b = 0; b < blocks; ++b) {
        std::vector<int16_t> block = channel.next(StationReplay::kBlockSamples);
        uint64_t cutBefore = replay.stats().JobsCut;
        auto t0 = Clock::now();
        replay.capture(block);
        auto t1 = Clock::now();
        replay.decodePending();
        auto t2 = Clock::now();
        if (replay.stats().JobsCut > cutBefore) {
            cuttingBlocks.push_back(seconds(t1 - t0));
            jobs.push_back(seconds(t2 - t1));
        } else {
            plainBlocks.push_back(seconds(t1 - t0));
            streamed.push_back(seconds(t2 - t1));
        }
    }
    double total = 0;
    for (double v : plainBlocks) total += v;
    for (double v : cuttingBlocks) total += v;
    double mean = total / static_cast<double>(blocks);
    std::printf("RXEngine::process, 4096-sample block     median %9.3f us  %9.4f %% of the block's 85.3 ms\n",
                median(plainBlocks) * 1e6, median(plainBlocks) / kBlockSeconds * 100);
    std::printf("  ... block that cuts a 3-s job          median %9.3f us  %9.4f %% of the block's 85.3 ms\n",
                median(cuttingBlocks) * 1e6, median(cuttingBlocks) / kBlockSeconds * 100);
    std::printf("  ... mean over a busy minute                   %9.3f us  %9.4f %% of the block's 85.3 ms\n",
                mean * 1e6, mean / kBlockSeconds * 100);
    double worst = *std::max_element(streamed.begin(), streamed.end());
    std::printf("streaming demodulator, one block         median %9.3f us  %9.4f %% of the block's 85.3 ms"
                " (max %.3f us)\n",
                median(streamed) * 1e6, median(streamed) / kBlockSeconds * 100, worst * 1e6);
    worst = *std::max_element(jobs.begin(), jobs.end());
    std::printf("decode job and its block, 60 s busy      median %9.3f ms  %9.2f %% of the 450 ms interval"
                " (max %.3f ms, %.2f %%)\n",
                median(jobs) * 1e3, median(jobs) / 0.45 * 100, worst * 1e3, worst / 0.45 * 100);
    const ReplayStats& s = replay.stats();
    std::printf("  ... %llu jobs cut, %llu decoded, %llu blocks streamed, %llu frames reported of %llu packets sent\n",
                static_cast<unsigned long long>(s.JobsCut), static_cast<unsigned long long>(s.JobsDecoded),
                static_cast<unsigned long long>(s.BlocksStreamed), static_cast<unsigned long long>(s.FramesReported),
                static_cast<unsigned long long>(channel.packetsSent()));
}

// The station's arrangement on this machine: the capture step on one thread
// at 4 times the pace of real capture, the decode worker on another, with
// the queue between them that drops work rather than wait. Nothing dropped
// here means nothing dropped at the real pace.
void benchThreadedBusyMinute(ReplayDemods demods, const char* which) {
    constexpr int kPace = 4;
    BusyChannel channel;
    StationReplay replay(0, demods, [](const std::string&) {});
    std::thread worker([&] { replay.serveUntilClosed(); });
    const uint64_t blocks = static_cast<uint64_t>(60.0 / kBlockSeconds);
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlockSeconds / kPace));
    auto next = Clock::now();
    std::vector<double> steps;
    for (uint64_t b = 0; b < blocks; ++b) {
        std::vector<int16_t> block = channel.next(StationReplay::kBlockSamples);
        std::this_thread::sleep_until(next);
        next += interval;
        auto t0 = Clock::now();
        replay.capture(block);
        steps.push_back(seconds(Clock::now() - t0));
    }
    // The last block's work, then the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    replay.close();
    worker.join();
    const ReplayStats& s = replay.stats();
    std::printf("60 s busy channel at %dx real time, %s, decode worker on its own thread:\n"
                "  ... capture step median %.3f us, max %.3f us;"
                " %llu jobs cut, %llu decoded, %llu dropped; %llu blocks, %llu streamed, %llu dropped;"
                " %llu frames of %llu sent\n",
                kPace, which, median(steps) * 1e6, *std::max_element(steps.begin(), steps.end()) * 1e6,
                static_cast<unsigned long long>(s.JobsCut),
                static_cast<unsigned long long>(s.JobsDecoded), static_cast<unsigned long long>(s.JobsDropped),
                static_cast<unsigned long long>(s.Blocks), static_cast<unsigned long long>(s.BlocksStreamed),
                static_cast<unsigned long long>(replay.droppedBlocks()),
                static_cast<unsigned long long>(s.FramesReported), static_cast<unsigned long long>(channel.packetsSent()));
}

// Resident memory along a 10-minute replay of a busy channel: flat when
// nothing grows with the length of the recording.
void benchLongReplay() {
    BusyChannel channel;
    StationReplay replay(0, ReplayDemods{}, [](const std::string&) {});
    const uint64_t blocksPerMinute = static_cast<uint64_t>(60.0 / kBlockSeconds);
    std::string figures;
    auto start = Clock::now();
    for (int minute = 1; minute <= 10; ++minute) {
        for (uint64_t b = 0; b < blocksPerMinute; ++b) replay.feed(channel.next(StationReplay::kBlockSamples));
        if (minute == 1 || minute == 2 || minute == 5 || minute == 10) {
            char one[48];
            std::snprintf(one, sizeof one, "%s%d min %.1f", figures.empty() ? "" : ", ", minute,
                          static_cast<double>(residentBytes()) / kMiB);
            figures += one;
        }
    }
    double wall = seconds(Clock::now() - start);
    std::printf("10-minute busy replay, resident MiB      %s; peak %.1f MiB\n", figures.c_str(),
                static_cast<double>(peakResidentBytes()) / kMiB);
    std::printf("  ... %llu jobs, %llu frames reported of %llu sent, %llu remembered lines, %.1f s, %.0fx real time\n",
                static_cast<unsigned long long>(replay.stats().JobsDecoded),
                static_cast<unsigned long long>(replay.stats().FramesReported),
                static_cast<unsigned long long>(channel.packetsSent()),
                static_cast<unsigned long long>(replay.repeats().reportedLineCount()), wall, 600.0 / wall);
}

}  // namespace

int runBench(const std::vector<std::string>&) {
    const double rate = bell202::kSampleRate;
    volatile size_t sink = 0;

    // The decode worker keeps its clock-search arrays from job to job.
    ClockSearchWorkspace workspace;
    std::vector<int16_t> noiseBlock = noise(144000, 3000, 1);
    double noiseTime = medianSeconds(21, [&] { sink = sink + decodeBell202(noiseBlock, workspace).Frames.size(); });
    report("decodeBell202, 3-s noise block", noiseTime, 3.0);

    Result<Bytes> frame = makeAX25("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1",
                                   "!4903.50N/07201.75W>QAV benchmark frame with a typical comment");
    std::vector<int16_t> burst = modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs,
                                          bell202::kTxAmplitude);
    std::vector<int16_t> frameBlock = noise(144000, 300, 2);
    for (size_t i = 0; i < burst.size() && i + 20000 < frameBlock.size(); ++i)
        frameBlock[i + 20000] = static_cast<int16_t>(std::clamp(frameBlock[i + 20000] + burst[i], -32768, 32767));
    double frameTime = medianSeconds(21, [&] { sink = sink + decodeBell202(frameBlock, workspace).Frames.size(); });
    report("decodeBell202, 3-s block with one frame", frameTime, 3.0);

    auto streamTime = [&](const std::vector<int16_t>& audio) {
        return medianSeconds(21, [&] {
            StreamDemodulator d;
            std::vector<DecodedFrame> found;
            d.feed(audio, found);
            sink = sink + found.size();
        });
    };
    report("streaming demodulator, 3 s of noise", streamTime(noiseBlock), 3.0);
    report("streaming demodulator, 3 s with one frame", streamTime(frameBlock), 3.0);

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

    benchBusyMinute();
    benchLongReplay();
    benchThreadedBusyMinute({true, false}, "decodeBell202 alone");
    benchThreadedBusyMinute({true, true}, "both demodulators");
    return sink == static_cast<size_t>(-1) ? 1 : 0;
}

}  // namespace qav::tool
