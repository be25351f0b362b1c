#pragma once
// One receive run on a wave-in device: the device opened in the station's
// format with its buffers prepared, queued and started; the capture thread,
// which every 10 ms hands on each buffer the device has filled and queues
// it again; and the signals between that thread and whoever ends the run.
// The run is shared by its thread and its owner, so its buffers outlive
// both the device and the thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/clock.h"
#include "common/error.h"
#include "station/audio/winmm.h"
#include "station/station_events.h"

namespace qav {

class CaptureRun;

struct CaptureRunHooks {
    const WinmmTable* Winmm = nullptr;
    Clock* Time = nullptr;  // times the heartbeat; the polling is real time
    StationEvents* Events = nullptr;  // the log
    // Each filled buffer's samples, on the capture thread.
    std::function<void(SampleView block)> Block;
    // The device refused a buffer back. True when the run was still the
    // live one, which it no longer is: the failure is then the run's to
    // report. False when whoever ended the run released the device under it.
    std::function<bool(const CaptureRun& run)> EndForFailure;
    // After a failure that was the run's has been logged and the device
    // released.
    std::function<void()> Failed;
};

class CaptureRun : public std::enable_shared_from_this<CaptureRun> {
public:
    static constexpr int kBuffers = 4;
    static constexpr size_t kBufferSamples = 4096;
    static constexpr auto kPollTick = std::chrono::milliseconds(10);
    static constexpr auto kHeartbeat = std::chrono::seconds(5);

    explicit CaptureRun(CaptureRunHooks hooks) : hooks_(std::move(hooks)) {}
    // Releases the device if nobody has; the thread must have been joined.
    ~CaptureRun() { release(); }
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // Opens device id (name is for the log), prepares and queues every
    // buffer and starts capture. A failure is logged, the device released
    // and the operator's message returned: "audio input open failed
    // (MMRESULT %u)", or prepare, buffer or start in place of open.
    Error open(uint32_t id, const std::string& name);
    WaveHandle handle() const { return h_.load(); }

    // Starts the capture thread, which holds the run until it leaves.
    void startThread();
    // Asks the thread to leave; it takes no block after seeing this.
    void end() { stop_.give(); }
    // True once the thread has left, within limit.
    bool waitEnded(std::chrono::milliseconds limit) const { return done_.waitFor(limit); }
    bool ended() const { return done_.given(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // Stops, resets and closes the device, unpreparing its buffers; done
    // once, by whoever comes first.
    void release();

private:
    void loop();
    bool takeFilledBuffers(WaveHandle h);
    void requeueFailed(int buffer, MMResult r, const WaveHeader& hdr);
    void heartbeat();
    Error failed(const char* call, const std::string& detail, const char* step, MMResult r);
    void log(const std::string& message) const;

    const CaptureRunHooks hooks_;
    StopSignal stop_;
    StopSignal done_;
    std::atomic<WaveHandle> h_{0};
    std::vector<int16_t> buffers_ = std::vector<int16_t>(kBuffers * kBufferSamples);
    std::array<WaveHeader, kBuffers> headers_{};
    std::thread thread_;

    // The capture thread's own.
    std::vector<int16_t> block_;
    uint64_t blocks_ = 0;
    uint64_t samples_ = 0;
    SteadyTime heartbeatMark_{};
};

}  // namespace qav
