/*
 * Writes and reads 16-bit PCM WAV data. Encoding builds the whole file in memory and hands it to
 * an atomic write; reading loads the whole file and walks its chunks until the data chunk. Numbers
 * are put together byte by byte in little-endian order, so the result doesn't depend on the
 * machine's byte order.
 */
#include "station/audio/wav_file.h"

#include <cstring>

#include "common/files.h"
#include "common/format.h"

namespace qav {

namespace {

void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The cast to uint8_t comes first because char may be signed, and a byte such as 0x80 would then
// set all the higher bits. The caller must make sure that at + 1 is inside the string.
uint16_t get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t get32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(get16(b, at)) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

Bytes encodePCM16WAV(SampleView samples, uint32_t sampleRate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size * 2);
    Bytes out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the data. Five samples
    // give 36 + 10 = 46.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, kFormatPCM);
    put16(out, 1);
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (size_t i = 0; i < samples.size; ++i) put16(out, static_cast<uint16_t>(samples[i]));
    return out;
}

Error writePCM16WAV(const std::string& path, SampleView samples, uint32_t sampleRate) {
    Bytes wav = encodePCM16WAV(samples, sampleRate);
    return writeFileAtomic(path, std::string(wav.begin(), wav.end()), 0666);
}

Result<WavAudio> parseWav(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return Error::fail("not a RIFF/WAVE file");
    WavAudio wav;
    bool haveFormat = false;
    uint16_t format = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        std::string id = b.substr(at, 4);
        uint32_t size = get32(b, at + 4);
        size_t body = at + 8;
        // Can't wrap below zero, since the loop condition guarantees that the 8-byte chunk header
        // fits.
        size_t available = b.size() - body;
        if (id == "fmt ") {
            // Both the stated size and the bytes really present must cover the 16 bytes read
            // below.
            if (size < 16 || available < 16) return Error::fail("truncated WAV format chunk");
            format = get16(b, body);
            wav.Channels = get16(b, body + 2);
            wav.SampleRate = get32(b, body + 4);
            wav.BitsPerSample = get16(b, body + 14);
            // In the extensible form the real format code is the first two bytes of the subformat,
            // 24 bytes into the chunk. If the chunk is too short for that, the code stays 0xFFFE
            // and is refused as not PCM.
            if (format == kFormatExtensible && size >= 40 && available >= 40) format = get16(b, body + 24);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return Error::fail("WAV data chunk before its format chunk");
            if (format != kFormatPCM)
                return Error::fail(format == 3 ? "WAV holds floating-point samples, not 16-bit PCM"
                                               : qav::format("WAV format code %u is not PCM", format));
            if (wav.BitsPerSample != 16)
                return Error::fail(qav::format("WAV holds %u-bit samples, not 16-bit", wav.BitsPerSample));
            if (wav.Channels == 0) return Error::fail("WAV declares no channels");
            // A recorder killed mid-write leaves a size larger than the file:
            // take what is there.
            size_t bytes = std::min<size_t>(size, available);
            size_t frameBytes = 2u * wav.Channels;
            // Rounds down, so an incomplete last frame is dropped: 9 bytes of mono data give 4
            // samples.
            size_t frames = bytes / frameBytes;
            wav.Samples.resize(frames);
            // Steps by whole frames and reads the first sample of each, which is the first
            // channel.
            for (size_t i = 0; i < frames; ++i)
                wav.Samples[i] = static_cast<int16_t>(get16(b, body + i * frameBytes));
            return wav;
        }
        if (size > available) break;
        // RIFF chunks start at even offsets, so a chunk of 5 bytes is followed by one padding byte
        // and the step is 6.
        at = body + size + (size & 1);
    }
    return Error::fail(haveFormat ? "WAV file has no data chunk" : "WAV file has no format chunk");
}

Result<WavAudio> readWav(const std::string& path) {
    Result<std::string> bytes = readFile(path);
    if (!bytes.ok()) return bytes.Err;
    Result<WavAudio> wav = parseWav(bytes.Value);
    // Parse errors know nothing of the file, so the path is put in front here; a read error is
    // passed on as it came.
    if (!wav.ok()) return wav.Err.prefixed(path + ": ");
    return wav;
}

}  // namespace qav
