#include "station/rx/rx_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "common/format.h"
#include "station/audio/wav_file.h"
#include "station/modem/dcd.h"

namespace qav {

namespace {

bool isZero(SteadyTime t) { return t == SteadyTime{}; }

double blockRMS(SampleView block) {
    if (block.size == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < block.size; ++i) sum += static_cast<double>(block[i]) * block[i];
    return std::sqrt(sum / static_cast<double>(block.size));
}

}  // namespace

// One receive run: its device, the buffers the device fills and the
// signals between the run's capture thread and whoever ends the run. Held
// by the engine and by the run's thread, so the buffers outlive both the
// device and the thread.
struct RXEngine::Run {
    StopSignal stop;
    StopSignal done;
    std::atomic<WaveHandle> h{0};
    std::vector<int16_t> buffers = std::vector<int16_t>(kBuffers * kBufferSamples);
    std::array<WaveHeader, kBuffers> headers{};
    std::thread thread;
};

RXEngine::RXEngine(RXEngineHooks hooks) : hooks_(std::move(hooks)) { initDCDToneTables(); }

RXEngine::~RXEngine() {
    std::vector<std::shared_ptr<Run>> all;
    {
        std::lock_guard<std::mutex> lock(mu);
        running = false;
        all.swap(runs);
    }
    for (auto& r : all) r->stop.give();
    for (auto& r : all) {
        if (r->thread.joinable()) r->thread.join();
        cleanup(*r);
    }
}

void RXEngine::log(const std::string& message) const {
    if (hooks_.Log) hooks_.Log(message);
}

void RXEngine::postStatus(const char* status) const {
    if (hooks_.Post) hooks_.Post(RXUpdate{false, "--", {}, {}, status});
}

Error RXEngine::Start(uint32_t id, const std::string& name, int64_t thresholdIn) {
    auto next = std::make_shared<Run>();
    std::vector<std::shared_ptr<Run>> finished;
    {
        std::lock_guard<std::mutex> lock(mu);
        // A second Start while the first is still opening the device would
        // open it twice and run two capture threads.
        if (running || starting || shutDown) return Error();
        starting = true;
        resetRunLocked(id, name, thresholdIn);
        auto ended = std::stable_partition(runs.begin(), runs.end(), [](const auto& r) { return !r->done.given(); });
        finished.assign(std::make_move_iterator(ended), std::make_move_iterator(runs.end()));
        runs.erase(ended, runs.end());
    }
    for (auto& r : finished) r->thread.join();

    auto fail = [&](Error err) {
        std::lock_guard<std::mutex> lock(mu);
        starting = false;
        return err;
    };
    const WinmmTable& mm = *hooks_.Winmm;
    WaveFormat format = stationWaveFormat();
    WaveHandle h = 0;
    MMResult r = mm.waveInOpen(&h, id, &format, 0, 0, 0);
    if (r != kMMSysErrNoError) {
        log(qav::format("RX waveInOpen FAILED device=%s id=%u MMRESULT=%u", name.c_str(), id, r));
        return fail(Error::fail(qav::format("audio input open failed (MMRESULT %u)", r)));
    }
    next->h = h;
    for (int i = 0; i < kBuffers; ++i) {
        WaveHeader& hdr = next->headers[static_cast<size_t>(i)];
        hdr.Data = reinterpret_cast<char*>(next->buffers.data() + static_cast<size_t>(i) * kBufferSamples);
        hdr.BufferLength = static_cast<uint32_t>(kBufferSamples * 2);
        r = mm.waveInPrepareHeader(h, &hdr, kWaveHeaderSize);
        if (r != kMMSysErrNoError) {
            cleanup(*next);
            log(qav::format("RX waveInPrepareHeader FAILED buffer=%d MMRESULT=%u", i, r));
            return fail(Error::fail(qav::format("audio input prepare failed (MMRESULT %u)", r)));
        }
        r = mm.waveInAddBuffer(h, &hdr, kWaveHeaderSize);
        if (r != kMMSysErrNoError) {
            cleanup(*next);
            log(qav::format("RX waveInAddBuffer FAILED buffer=%d MMRESULT=%u", i, r));
            return fail(Error::fail(qav::format("audio input buffer failed (MMRESULT %u)", r)));
        }
    }
    r = mm.waveInStart(h);
    if (r != kMMSysErrNoError) {
        cleanup(*next);
        log(qav::format("RX waveInStart FAILED MMRESULT=%u", r));
        return fail(Error::fail(qav::format("audio input start failed (MMRESULT %u)", r)));
    }

    {
        std::lock_guard<std::mutex> lock(mu);
        starting = false;
        // Shut down while the device was being opened.
        if (shutDown) {
            cleanup(*next);
            return Error();
        }
        running = true;
        run = next;
        runs.push_back(next);
        next->thread = std::thread(&RXEngine::loop, this, next);
    }
    postStatus("RX RUNNING");
    log(qav::format("RX started: %s id=%u threshold=%lld handle=0x%llX", name.c_str(), id,
                    static_cast<long long>(thresholdIn), static_cast<unsigned long long>(h)));
    return Error();
}

void RXEngine::resetRunLocked(uint32_t id, const std::string& name, int64_t thresholdIn) {
    threshold = thresholdIn;
    device = AudioDevice{id, name};
    samples.clear();
    capture.clear();
    lastQueued = lastCarrier = lastDCD = SteadyTime{};
    carrierNow = dcdNow = false;
    noiseRMS = 0;
    streamedThisRun = false;
}

void RXEngine::beginReplay(int64_t thresholdIn) {
    std::lock_guard<std::mutex> lock(mu);
    resetRunLocked(device.ID, device.Name, thresholdIn);
}

void RXEngine::cleanup(Run& r) {
    WaveHandle h = r.h.exchange(0);
    if (h == 0) return;
    const WinmmTable& mm = *hooks_.Winmm;
    mm.waveInStop(h);
    mm.waveInReset(h);
    for (WaveHeader& hdr : r.headers) mm.waveInUnprepareHeader(h, &hdr, kWaveHeaderSize);
    mm.waveInClose(h);
}

void RXEngine::loop(std::shared_ptr<Run> self) {
    const WinmmTable& mm = *hooks_.Winmm;
    const WaveHandle h = self->h.load();
    uint64_t blocks = 0;
    uint64_t sampleCount = 0;
    SteadyTime heartbeatMark = hooks_.Time->now();
    std::vector<int16_t> block;
    block.reserve(kBufferSamples);
    // The poll tick paces reading the device, which fills buffers in real
    // time whatever clock the engine's decisions are made on.
    auto nextTick = std::chrono::steady_clock::now() + kPollTick;

    for (;;) {
        if (self->stop.waitUntil(nextTick)) break;
        nextTick += kPollTick;
        auto now = std::chrono::steady_clock::now();
        if (nextTick < now) nextTick = now + kPollTick;  // a late tick is not made up for

        bool leave = false;
        for (int i = 0; i < kBuffers && !leave; ++i) {
            // Once the run is ended its buffers belong to nobody: a block
            // arriving now must not reach the next run's windows.
            if (self->stop.given()) {
                leave = true;
                break;
            }
            WaveHeader& hdr = self->headers[static_cast<size_t>(i)];
            if ((loadDeviceField(hdr.Flags) & kWaveHeaderDone) == 0) continue;
            size_t n = std::min<size_t>(kBufferSamples, loadDeviceField(hdr.BytesRecorded) / 2);
            if (n > 0) {
                ++blocks;
                sampleCount += n;
                const int16_t* data = self->buffers.data() + static_cast<size_t>(i) * kBufferSamples;
                block.assign(data, data + n);
                process(block);
            }
            storeDeviceField(hdr.BytesRecorded, 0);
            MMResult r = mm.waveInAddBuffer(h, &hdr, kWaveHeaderSize);
            if (r == kMMSysErrNoError) continue;
            leave = true;
            // A failure caused by Stop or PauseForTX releasing the device is
            // theirs to report; only a failure of the live run stops receive.
            bool ours = false;
            {
                std::lock_guard<std::mutex> lock(mu);
                if (running && run == self) {
                    running = false;
                    ours = true;
                }
            }
            if (ours) {
                log(qav::format("RX requeue FAILED buffer=%d MMRESULT=%u flags=0x%X - stopping RX immediately", i, r,
                                loadDeviceField(hdr.Flags)));
                cleanup(*self);
                postStatus("RX ERROR");
            }
        }
        if (leave) break;

        SteadyTime t = hooks_.Time->now();
        if (t - heartbeatMark >= kHeartbeat) {
            log(qav::format("RX heartbeat buffers=%llu samples=%llu", static_cast<unsigned long long>(blocks),
                            static_cast<unsigned long long>(sampleCount)));
            heartbeatMark = t;
        }
    }
    // Logged before the end is signalled, so that the log reads in order:
    // the thread's last line comes before Stop's.
    log(qav::format("RX worker exited buffers=%llu samples=%llu", static_cast<unsigned long long>(blocks),
                    static_cast<unsigned long long>(sampleCount)));
    self->done.give();
}

void RXEngine::process(SampleView block) {
    const double rms = blockRMS(block);
    const bool dcd = bell202DCD(block).Asserted;
    const SteadyTime now = hooks_.Time->now();
    bool carrier = false;
    bool cut = false;
    bool firstOfRun = false;
    std::vector<int16_t> job;
    {
        std::lock_guard<std::mutex> lock(mu);
        bool energyBusy = false;
        if (noiseRMS <= 0) {
            noiseRMS = rms;
        } else if (dcd) {
            // Bell 202 tones are a signal, not noise: the floor stays.
        } else if (rms > kNoiseFactor * noiseRMS && rms - noiseRMS > kNoiseMargin) {
            energyBusy = true;
        } else {
            noiseRMS = 0.98 * noiseRMS + 0.02 * rms;
        }
        dcdNow = dcd || energyBusy;
        if (dcdNow) lastDCD = now;
        carrierNow = rms >= static_cast<double>(threshold);
        if (carrierNow) lastCarrier = now;
        const bool recent = carrierNow || (!isZero(lastCarrier) && now - lastCarrier < kCarrierHang);
        capture.append(block);
        samples.append(block);
        if (!recent) samples.keepLast(kQuietWindow);
        carrier = carrierNow;
        firstOfRun = !streamedThisRun;
        streamedThisRun = true;
        if (recent && (isZero(lastQueued) || now - lastQueued >= kJobInterval)) {
            cut = true;
            lastQueued = now;
            if (!spareWindows.empty()) {
                job = std::move(spareWindows.back());
                spareWindows.pop_back();
            } else {
                job.reserve(kRecentWindow);
            }
            samples.copyTo(job);
        }
    }
    if (hooks_.Stream) hooks_.Stream(block, carrier, firstOfRun);
    if (!cut) {
        hooks_.Post(RXUpdate{carrier, "", {}, {}, "RX RUNNING"});
        return;
    }
    hooks_.Offer(WindowJob{std::move(job), carrier});
}

bool RXEngine::IsRunning() const {
    std::lock_guard<std::mutex> lock(mu);
    return running;
}

bool RXEngine::ChannelBusy() const {
    const SteadyTime now = hooks_.Time->now();
    std::lock_guard<std::mutex> lock(mu);
    if (!running) return false;
    if (dcdNow) return true;
    return !isZero(lastDCD) && now - lastDCD < kDCDHold;
}

void RXEngine::Stop(CaptureFile file) {
    std::shared_ptr<Run> ending;
    std::vector<int16_t> kept;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (!running) return;
        running = false;
        ending = run;
        if (file == CaptureFile::Write) kept = capture.copy();
    }
    ending->stop.give();
    ending->done.waitFor(kStopWait);
    cleanup(*ending);
    if (!kept.empty()) {
        Error err = writePCM16WAV(hooks_.CaptureFile, kept, 48000);
        if (err) log(qav::format("RX capture save FAILED: %s", err.message().c_str()));
        else log(qav::format("RX capture saved: %s samples=%llu", hooks_.CaptureFile.c_str(),
                                  static_cast<unsigned long long>(kept.size())));
    }
    postStatus("RX STOPPED");
    log("RX stopped");
}

PausedRX RXEngine::PauseForTX() {
    PausedRX paused;
    std::shared_ptr<Run> ending;
    {
        std::lock_guard<std::mutex> lock(mu);
        paused.ID = device.ID;
        paused.Name = device.Name;
        paused.Threshold = threshold;
        if (!running) return paused;
        running = false;
        ending = run;
    }
    ending->stop.give();
    if (!ending->done.waitFor(kPauseWait)) log("RX pause for TX worker wait timeout");
    cleanup(*ending);
    postStatus("RX PAUSED FOR TX");
    log(qav::format("RX paused for TX: %s id=%u", paused.Name.c_str(), paused.ID));
    paused.WasRunning = true;
    return paused;
}

void RXEngine::ResumeAfterTX(uint32_t id, const std::string& name, int64_t thresholdIn) {
    {
        std::lock_guard<std::mutex> lock(mu);
        if (shutDown) return;
    }
    hooks_.Time->sleep(kResumeSettle);
    Error err = Start(id, name, thresholdIn);
    if (!err) {
        log("RX resumed after TX");
        return;
    }
    log(qav::format("RX resume after TX FAILED: %s", err.message().c_str()));
    postStatus("RX ERROR");
}

void RXEngine::Shutdown() {
    std::vector<std::shared_ptr<Run>> all;
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> lock(mu);
        shutDown = true;
        wasRunning = running;
        running = false;
        all = runs;
    }
    for (auto& r : all) r->stop.give();
    for (auto& r : all) {
        r->done.waitFor(kStopWait);
        cleanup(*r);
    }
    if (wasRunning) log("RX stopped");
}

void RXEngine::recycle(std::vector<int16_t> spare) {
    // One job waits while another is decoded: two spares cover both.
    constexpr size_t kMaxSpares = 2;
    std::lock_guard<std::mutex> lock(mu);
    if (spareWindows.size() < kMaxSpares) spareWindows.push_back(std::move(spare));
}

RXEngineSnapshot RXEngine::snapshot() const {
    std::lock_guard<std::mutex> lock(mu);
    return {noiseRMS, carrierNow, dcdNow, samples.size(), capture.size()};
}

}  // namespace qav
