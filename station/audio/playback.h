#pragma once
// One transmit burst on an output device: opened and prepared before the
// transmitter is keyed, played once it is, closed on every way out.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "station/audio/wave_devices.h"
#include "station/audio/winmm.h"

namespace qav {

// The device reads the header and the samples directly from memory, so the
// object never moves: it lives behind the pointer preparePlayback returns.
// Going away closes it.
class PreparedPlayback {
public:
    PreparedPlayback(const WinmmTable& table, Clock& clock, WaveHandle handle,
                     std::vector<int16_t> samples);
    ~PreparedPlayback();
    PreparedPlayback(const PreparedPlayback&) = delete;
    PreparedPlayback& operator=(const PreparedPlayback&) = delete;

    // Plays the buffer once and returns when the device has finished it, or
    // after the playing time + 3 s with "audio completion timeout" once the
    // device has been reset. A stop, when given, is looked at every few
    // milliseconds: once given, the device is reset and Play returns with
    // no error, however much was left to play.
    Error Play(const StopSignal* stop = nullptr);

    // Stops and releases the device; later calls do nothing.
    void Close();

    bool isClosed() const { return closed; }

private:
    friend Result<std::unique_ptr<PreparedPlayback>> preparePlayback(const AudioDevice&, std::vector<int16_t>,
                                                                     const WinmmTable&, Clock&);

    const WinmmTable& mm;
    Clock& clock;
    WaveHandle h = 0;
    WaveHeader hdr{};
    bool prepared = false;
    std::vector<int16_t> pcm;
    bool closed = false;
};

// Opens the device's ID (only the ID is used) and prepares one header over
// the samples. Errors: "empty audio", "audio output open failed (MMRESULT
// %d)", "audio prepare failed (MMRESULT %d)"; nothing stays open on failure.
Result<std::unique_ptr<PreparedPlayback>> preparePlayback(const AudioDevice& device, std::vector<int16_t> samples,
                                                          const WinmmTable& mm, Clock& clock);

}  // namespace qav
