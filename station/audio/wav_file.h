#pragma once
// 16-bit mono PCM WAV files at 48 kHz: the 44-byte RIFF/WAVE header the
// station writes, and a reader for recordings.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace qav {

// The 44-byte header followed by the samples, little-endian.
Bytes encodePCM16WAV(SampleView samples, uint32_t sampleRate);

// Writes encodePCM16WAV to path (0666 on POSIX), replacing it whole.
Error writePCM16WAV(const std::string& path, SampleView samples, uint32_t sampleRate);

struct WavAudio {
    uint32_t SampleRate = 0;
    uint16_t Channels = 0;
    uint16_t BitsPerSample = 0;
    std::vector<int16_t> Samples;  // the first channel
};

// Reads a RIFF/WAVE file of 16-bit PCM (extensible format included), taking
// the first channel of a multi-channel file. Anything else is an error that
// says what was found.
Result<WavAudio> parseWav(const std::string& bytes);
Result<WavAudio> readWav(const std::string& path);

}  // namespace qav
