#pragma once
// The receive engine: keeps the sound card's input flowing while receive is
// on, measures each captured block (level, Bell 202 carrier, noise floor),
// cuts decode jobs while the level carrier is present or recent, hands
// every block on to the streaming demodulator, tells the
// digipeater whether the channel is busy, and keeps the last 4 s of audio
// for the capture file written when receive stops.
//
// Its two parts have files of their own: the device, its buffers and the
// capture thread are a CaptureRun (capture_run.h), one per Start; what each
// block means is the BlockJudge's (block_judge.h). Repeat suppression is
// not the engine's: the decode worker has a RepeatFilter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/clock.h"
#include "common/error.h"
#include "station/audio/wave_devices.h"
#include "station/audio/winmm.h"
#include "station/rx/block_judge.h"
#include "station/rx/capture_run.h"
#include "station/rx/decode_queue.h"
#include "station/rx/level_meter.h"
#include "station/rx/rx_update.h"
#include "station/station_closing.h"
#include "station/station_events.h"

namespace qav {

// What the engine reaches outside itself; the station wires its own, tests
// and the replay tool bring theirs.
struct RXEngineHooks {
    const WinmmTable* Winmm = nullptr;
    Clock* Time = nullptr;
    StationEvents* Events = nullptr;  // the log
    std::function<void(RXUpdate update)> Post;
    std::function<bool(WindowJob job)> Offer;  // never waits; false when the job was dropped
    // Every captured block for the streaming demodulator, whatever its
    // level; firstOfRun on the first block after a Start. Never waits.
    std::function<void(SampleView block, bool carrier, bool firstOfRun)> Stream;
    std::string CaptureFile;  // written by Stop
    // The station's, which Shutdown moves on; without one the engine keeps
    // its own.
    StationClosing* Closing = nullptr;
};

// What PauseForTX hands to ResumeAfterTX.
struct PausedRX {
    uint32_t ID = kWaveMapper;
    std::string Name;
    int64_t Threshold = 0;
    bool WasRunning = false;
};

// The judge's state, copied.
struct RXEngineSnapshot {
    double NoiseRMS = 0;
    bool CarrierNow = false;
    bool DCDNow = false;
    size_t DecodeWindow = 0;  // samples in the decode window
    size_t Capture = 0;       // samples kept for the capture file
};

class RXEngine {
public:
    static constexpr auto kStopWait = std::chrono::milliseconds(300);
    static constexpr auto kPauseWait = std::chrono::milliseconds(750);
    static constexpr auto kResumeSettle = std::chrono::milliseconds(180);

    explicit RXEngine(RXEngineHooks hooks);
    // Ends a run without writing the capture file and waits for every
    // capture thread this engine started.
    ~RXEngine();
    RXEngine(const RXEngine&) = delete;
    RXEngine& operator=(const RXEngine&) = delete;

    // Opens the input device and starts capturing; no error and no change
    // when already running. Errors: "audio input open failed (MMRESULT %u)",
    // "audio input prepare failed ...", "audio input buffer failed ...",
    // "audio input start failed ...", each after releasing the device.
    Error Start(uint32_t id, const std::string& name, int64_t threshold);
    // Ends capture and, unless told to keep the last one (File > Exit),
    // writes the capture file; nothing when stopped.
    enum class CaptureFile { Write, Keep };
    void Stop(CaptureFile file = CaptureFile::Write);
    bool IsRunning() const;
    // Busy while blocks are judged busy and for 140 ms after the last one;
    // never while stopped.
    bool ChannelBusy() const;
    // Ends capture for a transmission, without the capture file.
    PausedRX PauseForTX();
    // Start again after a 180 ms settle; a failure is logged and posted.
    void ResumeAfterTX(uint32_t id, const std::string& name, int64_t threshold);
    // Ends receive for good, as the program ends (the stage ReceiveShut):
    // capture ends without the capture file, the device is released, and
    // later Starts (a resume after a transmission among them) do nothing.
    // False when a capture thread was still running after its wait: the
    // engine must then outlive it.
    [[nodiscard]] bool Shutdown();

    // The capture thread's step for one block: the judge's verdict, then
    // the block to Stream and the job to Offer, or the carrier to Post.
    // Public so that a recording can be replayed through exactly what the
    // station does with its audio.
    void process(SampleView block);

    // For such a replay: the fresh state of a new run with this threshold,
    // without a device or a capture thread.
    void beginReplay(int64_t threshold);

    // A decoded job's samples, back for the next job's window copy.
    void recycle(std::vector<int16_t> samples);

    RXEngineSnapshot snapshot() const;

    // The receive meter's figures now, for the setup dialog. Any thread.
    MeterReading meterReading() const { return meter_.reading(hooks_.Time->now()); }
    // A frame was heard on this input. Any thread.
    void frameHeard() { meter_.frameHeard(); }

private:
    CaptureRunHooks runHooks();  // for each new run
    void restartJudge(int64_t threshold);
    bool shutDown() const;
    void log(const std::string& message) const;
    void postStatus(const char* status) const;

    const RXEngineHooks hooks_;
    StationClosing alone_;
    StationClosing& closing_;

    // Guards the runs: whether one is live, which one, those whose thread
    // is not yet joined, and the device and threshold Start was last given.
    mutable std::mutex runMu_;
    bool running_ = false;
    bool starting_ = false;  // a Start is opening the device
    std::shared_ptr<CaptureRun> run_;                // the current or last run
    std::vector<std::shared_ptr<CaptureRun>> runs_;  // runs whose capture thread is not yet joined
    AudioDevice device_;
    int64_t threshold_ = 0;

    // Guards the judge, which one thread feeds while others read its state,
    // copy its capture or hand it spare storage. Held for one block's
    // bookkeeping at most, never while the carrier detector or a hook runs.
    mutable std::mutex judgeMu_;
    BlockJudge judge_;
    // Fed by the thread that feeds the judge; guarded by its own lock.
    LevelMeter meter_;
};

}  // namespace qav
