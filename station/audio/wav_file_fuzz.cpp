// The WAV reader on any file: it either says what it found or gives 16-bit
// PCM with at least one channel and no more samples than the file holds,
// and the samples it gives, written back with encodePCM16WAV, read back the
// same.
#include <string>

#include "fuzz/fuzz_input.h"
#include "station/audio/wav_file.h"

using namespace qav;
using qav::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Result<WavAudio> wav = parseWav(bytes);
    if (!wav.ok()) {
        check(!wav.Err.message().empty(), "a refusal that says nothing");
        return 0;
    }
    const WavAudio& w = wav.Value;
    check(w.BitsPerSample == 16 && w.Channels >= 1, "took a WAV that is not 16-bit PCM");
    check(w.Samples.size() * 2u * w.Channels <= size, "more samples than the file holds");

    const Bytes again = encodePCM16WAV(w.Samples, w.SampleRate);
    Result<WavAudio> back = parseWav(std::string(again.begin(), again.end()));
    check(back.ok() && back.Value.Samples == w.Samples && back.Value.SampleRate == w.SampleRate &&
              back.Value.Channels == 1,
          "samples written back read otherwise");
    return 0;
}
