#include "station/audio/playback.h"

#include <atomic>

#include "common/format.h"

namespace qav {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kCompletionGrace = std::chrono::seconds(3);

// The device sets the done flag from its own thread.
bool headerDone(const WaveHeader& hdr) {
    return (loadDeviceField(hdr.Flags) & kWaveHeaderDone) != 0;
}

}  // namespace

PreparedPlayback::PreparedPlayback(const WinmmTable& table, Clock& waitClock, WaveHandle handle,
                                   std::vector<int16_t> samples)
    : mm(table), clock(waitClock), h(handle), pcm(std::move(samples)) {
    hdr.Data = reinterpret_cast<char*>(pcm.data());
    hdr.BufferLength = static_cast<uint32_t>(pcm.size() * 2);
}

PreparedPlayback::~PreparedPlayback() { Close(); }

Result<std::unique_ptr<PreparedPlayback>> preparePlayback(const AudioDevice& device, std::vector<int16_t> samples,
                                                          const WinmmTable& mm, Clock& clock) {
    if (samples.empty()) return Error::fail("empty audio");
    WaveFormat waveFormat = stationWaveFormat();
    WaveHandle h = 0;
    MMResult r = mm.waveOutOpen(&h, device.ID, &waveFormat, 0, 0, 0);
    if (r != kMMSysErrNoError) return Error::fail(format("audio output open failed (MMRESULT %u)", r));
    auto playback = std::make_unique<PreparedPlayback>(mm, clock, h, std::move(samples));
    r = mm.waveOutPrepareHeader(h, &playback->hdr, kWaveHeaderSize);
    if (r != kMMSysErrNoError) {
        mm.waveOutClose(h);
        playback->h = 0;
        playback->closed = true;
        return Error::fail(format("audio prepare failed (MMRESULT %u)", r));
    }
    playback->prepared = true;
    return playback;
}

Error PreparedPlayback::Play(const StopSignal* stop) {
    if (closed || h == 0 || !prepared) return Error::fail("audio output is not prepared");
    storeDeviceField(hdr.Flags, loadDeviceField(hdr.Flags) & ~kWaveHeaderDone);
    MMResult r = mm.waveOutWrite(h, &hdr, kWaveHeaderSize);
    if (r != kMMSysErrNoError) return Error::fail(format("audio write failed (MMRESULT %u)", r));
    auto playing = std::chrono::nanoseconds(
        static_cast<int64_t>(static_cast<double>(pcm.size()) / 48000.0 * 1e9));
    SteadyTime deadline = clock.now() + playing + kCompletionGrace;
    for (;;) {
        if (headerDone(hdr)) return Error();
        if (stop != nullptr && stop->given()) {
            mm.waveOutReset(h);
            return Error();
        }
        if (clock.now() > deadline) {
            mm.waveOutReset(h);
            return Error::fail("audio completion timeout");
        }
        clock.sleep(kPollInterval);
    }
}

void PreparedPlayback::Close() {
    if (closed) return;
    if (h != 0) {
        mm.waveOutReset(h);
        if (prepared) mm.waveOutUnprepareHeader(h, &hdr, kWaveHeaderSize);
        mm.waveOutClose(h);
        h = 0;
    }
    closed = true;
}

}  // namespace qav
