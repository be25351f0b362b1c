#include "station/rx/capture_run.h"

#include <algorithm>

#include "common/format.h"

namespace qav {

void CaptureRun::log(const std::string& message) const {
    if (hooks_.Events != nullptr) hooks_.Events->log(message);
}

Error CaptureRun::open(uint32_t id, const std::string& name) {
    const WinmmTable& mm = *hooks_.Winmm;
    WaveFormat wave = stationWaveFormat();
    WaveHandle h = 0;
    MMResult r = mm.waveInOpen(&h, id, &wave, 0, 0, 0);
    if (r != kMMSysErrNoError) return failed("waveInOpen", format(" device=%s id=%u", name.c_str(), id), "open", r);
    h_ = h;
    for (int i = 0; i < kBuffers; ++i) {
        WaveHeader& hdr = headers_[static_cast<size_t>(i)];
        hdr.Data = reinterpret_cast<char*>(buffers_.data() + static_cast<size_t>(i) * kBufferSamples);
        hdr.BufferLength = static_cast<uint32_t>(kBufferSamples * 2);
        r = mm.waveInPrepareHeader(h, &hdr, kWaveHeaderSize);
        if (r != kMMSysErrNoError) return failed("waveInPrepareHeader", format(" buffer=%d", i), "prepare", r);
        r = mm.waveInAddBuffer(h, &hdr, kWaveHeaderSize);
        if (r != kMMSysErrNoError) return failed("waveInAddBuffer", format(" buffer=%d", i), "buffer", r);
    }
    r = mm.waveInStart(h);
    if (r != kMMSysErrNoError) return failed("waveInStart", "", "start", r);
    return Error();
}

// Every way out of a failed open: nothing of the device is left behind.
Error CaptureRun::failed(const char* call, const std::string& detail, const char* step, MMResult r) {
    release();
    log(format("RX %s FAILED%s MMRESULT=%u", call, detail.c_str(), r));
    return Error::fail(format("audio input %s failed (MMRESULT %u)", step, r));
}

void CaptureRun::release() {
    WaveHandle h = h_.exchange(0);
    if (h == 0) return;
    const WinmmTable& mm = *hooks_.Winmm;
    mm.waveInStop(h);
    mm.waveInReset(h);
    for (WaveHeader& hdr : headers_) mm.waveInUnprepareHeader(h, &hdr, kWaveHeaderSize);
    mm.waveInClose(h);
}

void CaptureRun::startThread() {
    thread_ = std::thread([self = shared_from_this()] { self->loop(); });
}

void CaptureRun::loop() {
    // The handle as opened: once an ending releases the device, a requeue
    // on it fails, and the failure is not this run's to report.
    const WaveHandle h = h_.load();
    heartbeatMark_ = hooks_.Time->now();
    block_.reserve(kBufferSamples);
    // The poll tick paces reading the device, which fills buffers in real
    // time whatever clock the engine's decisions are made on.
    auto nextTick = std::chrono::steady_clock::now() + kPollTick;
    while (!stop_.waitUntil(nextTick)) {
        nextTick += kPollTick;
        auto now = std::chrono::steady_clock::now();
        if (nextTick < now) nextTick = now + kPollTick;  // a late tick is not made up for
        if (!takeFilledBuffers(h)) break;
        heartbeat();
    }
    // Logged before the end is signalled, so that the log reads in order:
    // the thread's last line comes before Stop's.
    log(format("RX worker exited buffers=%llu samples=%llu", static_cast<unsigned long long>(blocks_),
               static_cast<unsigned long long>(samples_)));
    done_.give();
}

// Hands on each buffer the device has filled and queues it again; false
// once the run is over.
bool CaptureRun::takeFilledBuffers(WaveHandle h) {
    for (int i = 0; i < kBuffers; ++i) {
        // Once the run is ended its buffers belong to nobody: a block
        // arriving now must not reach the next run's windows.
        if (stop_.given()) return false;
        WaveHeader& hdr = headers_[static_cast<size_t>(i)];
        if ((loadDeviceField(hdr.Flags) & kWaveHeaderDone) == 0) continue;
        size_t n = std::min<size_t>(kBufferSamples, loadDeviceField(hdr.BytesRecorded) / 2);
        if (n > 0) {
            ++blocks_;
            samples_ += n;
            const int16_t* data = buffers_.data() + static_cast<size_t>(i) * kBufferSamples;
            block_.assign(data, data + n);
            hooks_.Block(block_);
        }
        storeDeviceField(hdr.BytesRecorded, 0);
        MMResult r = hooks_.Winmm->waveInAddBuffer(h, &hdr, kWaveHeaderSize);
        if (r == kMMSysErrNoError) continue;
        requeueFailed(i, r, hdr);
        return false;
    }
    return true;
}

void CaptureRun::requeueFailed(int buffer, MMResult r, const WaveHeader& hdr) {
    // A failure caused by Stop or PauseForTX releasing the device is
    // theirs to report; only a failure of the live run stops receive.
    if (!hooks_.EndForFailure(*this)) return;
    log(format("RX requeue FAILED buffer=%d MMRESULT=%u flags=0x%X - stopping RX immediately", buffer, r,
               loadDeviceField(hdr.Flags)));
    release();
    hooks_.Failed();
}

void CaptureRun::heartbeat() {
    SteadyTime t = hooks_.Time->now();
    if (t - heartbeatMark_ < kHeartbeat) return;
    log(format("RX heartbeat buffers=%llu samples=%llu", static_cast<unsigned long long>(blocks_),
               static_cast<unsigned long long>(samples_)));
    heartbeatMark_ = t;
}

}  // namespace qav
