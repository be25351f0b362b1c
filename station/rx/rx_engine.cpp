#include "station/rx/rx_engine.h"

#include <algorithm>
#include <iterator>

#include "common/format.h"
#include "station/audio/wav_file.h"
#include "station/modem/dcd.h"

namespace qav {

RXEngine::RXEngine(RXEngineHooks hooks)
    : hooks_(std::move(hooks)), closing_(hooks_.Closing != nullptr ? *hooks_.Closing : alone_) {
    initDCDToneTables();
}

bool RXEngine::shutDown() const { return closing_.reached(StationClosing::Stage::ReceiveShut); }

RXEngine::~RXEngine() {
    std::vector<std::shared_ptr<CaptureRun>> all;
    {
        std::lock_guard<std::mutex> lock(runMu_);
        running_ = false;
        all.swap(runs_);
    }
    for (auto& r : all) r->end();
    for (auto& r : all) {
        r->join();
        r->release();
    }
}

void RXEngine::log(const std::string& message) const {
    if (hooks_.Events != nullptr) hooks_.Events->log(message);
}

void RXEngine::postStatus(const char* status) const {
    if (hooks_.Post) hooks_.Post(RXUpdate{false, "--", {}, {}, status});
}

CaptureRunHooks RXEngine::runHooks() {
    CaptureRunHooks h;
    h.Winmm = hooks_.Winmm;
    h.Time = hooks_.Time;
    h.Events = hooks_.Events;
    h.Block = [this](SampleView block) { process(block); };
    h.EndForFailure = [this](const CaptureRun& failed) {
        std::lock_guard<std::mutex> lock(runMu_);
        if (!running_ || run_.get() != &failed) return false;
        running_ = false;
        return true;
    };
    h.Failed = [this] { postStatus("RX ERROR"); };
    return h;
}

void RXEngine::restartJudge(int64_t threshold) {
    meter_.restart(threshold);
    std::lock_guard<std::mutex> lock(judgeMu_);
    judge_.restart(threshold);
}

Error RXEngine::Start(uint32_t id, const std::string& name, int64_t threshold) {
    std::vector<std::shared_ptr<CaptureRun>> finished;
    {
        std::lock_guard<std::mutex> lock(runMu_);
        // A second Start while the first is still opening the device would
        // open it twice and run two capture threads.
        if (running_ || starting_ || shutDown()) return Error();
        starting_ = true;
        device_ = AudioDevice{id, name};
        threshold_ = threshold;
        auto ended = std::stable_partition(runs_.begin(), runs_.end(), [](const auto& r) { return !r->ended(); });
        finished.assign(std::make_move_iterator(ended), std::make_move_iterator(runs_.end()));
        runs_.erase(ended, runs_.end());
    }
    restartJudge(threshold);
    for (auto& r : finished) r->join();

    auto next = std::make_shared<CaptureRun>(runHooks());
    Error err = next->open(id, name);
    const WaveHandle h = next->handle();
    bool shutDownMeanwhile = false;
    {
        std::lock_guard<std::mutex> lock(runMu_);
        starting_ = false;
        shutDownMeanwhile = shutDown();
        if (!err && !shutDownMeanwhile) {
            running_ = true;
            run_ = next;
            runs_.push_back(next);
        }
    }
    if (err) return err;
    if (shutDownMeanwhile) {
        next->release();
        return Error();
    }
    next->startThread();
    postStatus("RX RUNNING");
    log(format("RX started: %s id=%u threshold=%lld handle=0x%llX", name.c_str(), id,
               static_cast<long long>(threshold), static_cast<unsigned long long>(h)));
    return Error();
}

void RXEngine::beginReplay(int64_t threshold) {
    {
        std::lock_guard<std::mutex> lock(runMu_);
        threshold_ = threshold;
    }
    restartJudge(threshold);
}

void RXEngine::process(SampleView block) {
    const BlockLevel level = measureBlock(block);
    const SteadyTime now = hooks_.Time->now();
    if (std::optional<WrongAudio> wrong = meter_.feed(block, level.Tones, now); wrong && hooks_.Events != nullptr) {
        const std::string text = wrongAudioText(*wrong);
        hooks_.Events->log(text);
        hooks_.Events->monitorLine(text);
    }
    BlockVerdict verdict;
    {
        std::lock_guard<std::mutex> lock(judgeMu_);
        verdict = judge_.judge(block, level, now);
    }
    if (hooks_.Stream) hooks_.Stream(block, verdict.Carrier, verdict.FirstOfRun);
    if (verdict.Job) hooks_.Offer(std::move(*verdict.Job));
    else hooks_.Post(RXUpdate{verdict.Carrier, "", {}, {}, "RX RUNNING"});
}

bool RXEngine::IsRunning() const {
    std::lock_guard<std::mutex> lock(runMu_);
    return running_;
}

bool RXEngine::ChannelBusy() const {
    const SteadyTime now = hooks_.Time->now();
    {
        std::lock_guard<std::mutex> lock(runMu_);
        if (!running_) return false;
    }
    std::lock_guard<std::mutex> lock(judgeMu_);
    return judge_.busyAt(now);
}

void RXEngine::Stop(CaptureFile file) {
    std::shared_ptr<CaptureRun> ending;
    {
        std::lock_guard<std::mutex> lock(runMu_);
        if (!running_) return;
        running_ = false;
        ending = run_;
    }
    std::vector<int16_t> kept;
    if (file == CaptureFile::Write) {
        std::lock_guard<std::mutex> lock(judgeMu_);
        kept = judge_.capture();
    }
    ending->end();
    ending->waitEnded(kStopWait);
    ending->release();
    if (!kept.empty()) {
        Error err = writePCM16WAV(hooks_.CaptureFile, kept, 48000);
        if (err) log(format("RX capture save FAILED: %s", err.message().c_str()));
        else log(format("RX capture saved: %s samples=%llu", hooks_.CaptureFile.c_str(),
                        static_cast<unsigned long long>(kept.size())));
    }
    postStatus("RX STOPPED");
    log("RX stopped");
}

PausedRX RXEngine::PauseForTX() {
    PausedRX paused;
    std::shared_ptr<CaptureRun> ending;
    {
        std::lock_guard<std::mutex> lock(runMu_);
        paused.ID = device_.ID;
        paused.Name = device_.Name;
        paused.Threshold = threshold_;
        if (!running_) return paused;
        running_ = false;
        ending = run_;
    }
    ending->end();
    if (!ending->waitEnded(kPauseWait)) log("RX pause for TX worker wait timeout");
    ending->release();
    postStatus("RX PAUSED FOR TX");
    log(format("RX paused for TX: %s id=%u", paused.Name.c_str(), paused.ID));
    paused.WasRunning = true;
    return paused;
}

void RXEngine::ResumeAfterTX(uint32_t id, const std::string& name, int64_t threshold) {
    if (shutDown()) return;
    hooks_.Time->sleep(kResumeSettle);
    Error err = Start(id, name, threshold);
    if (!err) {
        log("RX resumed after TX");
        return;
    }
    log(format("RX resume after TX FAILED: %s", err.message().c_str()));
    postStatus("RX ERROR");
}

bool RXEngine::Shutdown() {
    std::vector<std::shared_ptr<CaptureRun>> all;
    bool wasRunning = false;
    // Shut before the runs are taken: a Start that opened its device
    // meanwhile sees it when it takes the lock again, or its run is among
    // them.
    closing_.reach(StationClosing::Stage::ReceiveShut);
    {
        std::lock_guard<std::mutex> lock(runMu_);
        wasRunning = running_;
        running_ = false;
        all = runs_;
    }
    for (auto& r : all) r->end();
    bool ended = true;
    for (auto& r : all) {
        if (!r->waitEnded(kStopWait)) ended = false;
        r->release();
    }
    if (wasRunning) log("RX stopped");
    return ended;
}

void RXEngine::recycle(std::vector<int16_t> samples) {
    std::lock_guard<std::mutex> lock(judgeMu_);
    judge_.recycle(std::move(samples));
}

RXEngineSnapshot RXEngine::snapshot() const {
    std::lock_guard<std::mutex> lock(judgeMu_);
    return {judge_.noiseRMS(), judge_.carrierNow(), judge_.dcdNow(), judge_.decodeWindow(), judge_.captured()};
}

}  // namespace qav
