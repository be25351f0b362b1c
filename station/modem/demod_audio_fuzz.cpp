// Both demodulators on any audio (the input as 16-bit little-endian samples
// at 48 kHz, up to a second): no audio the fuzzer makes holds a frame, so
// every frame either reports is a false one. The streaming demodulator must
// also hear the same whatever the blocks its audio comes in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/false_frame_chances.h"
#include "fuzz/fuzz_input.h"
#include "station/modem/ax25.h"
#include "station/modem/demod.h"
#include "station/modem/stream_demod.h"

using namespace qav;
using qav::fuzz::check;

namespace {

constexpr size_t kMaxSamples = 48000;

[[noreturn]] void falseFrame(const char* by, const DecodedFrame& f) {
    std::fprintf(stderr, "false frame from %s: %s\n", by, f.Line.c_str());
    fuzz::finding("a frame in audio that holds none");
}

std::vector<DecodedFrame> streamed(const std::vector<int16_t>& audio, size_t block,
                                   StreamDemodulator::RepairCount* repairs = nullptr) {
    StreamDemodulator demod;
    std::vector<DecodedFrame> out;
    for (size_t at = 0; at < audio.size(); at += block) {
        demod.feed(SampleView(audio.data() + at, std::min(block, audio.size() - at)), out);
    }
    if (repairs) *repairs = demod.repairs();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte sets the blocks of the streamed audio: 1 to 4096 samples.
    const size_t block = 1 + static_cast<size_t>(data[0]) * 16;
    std::vector<int16_t> audio(std::min((size - 1) / 2, kMaxSamples));
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = static_cast<int16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    }

    static ClockSearchWorkspace workspace;
    const DecodeResult blockResult = decodeBell202(audio, workspace);
    for (const DecodedFrame& f : blockResult.Frames) falseFrame("decodeBell202", f);

    StreamDemodulator::RepairCount repairs;
    const std::vector<DecodedFrame> inBlocks = streamed(audio, block, &repairs);
    fuzz::FalseFrameChances::instance().add(blockResult.CandidateSeen, repairs);
    for (const DecodedFrame& f : inBlocks) falseFrame("the streaming demodulator", f);
    const std::vector<DecodedFrame> whole = streamed(audio, audio.size() + 1);
    check(whole.empty(), "the streaming demodulator hears otherwise in other blocks");
    return 0;
}
