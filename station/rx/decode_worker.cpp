#include "station/rx/decode_worker.h"

#include <algorithm>

#include "common/format.h"

namespace qav {

namespace {

// UI frames are told apart by their monitor line, as the monitor shows
// them; other frames by their bytes, under a key no monitor line can be
// (a line starts with a callsign character, below 0x80).
std::string repeatKey(const DecodedFrame& f) {
    if (f.UI) return f.Line;
    std::string key(1, '\xFF');
    key.append(f.Frame.begin(), f.Frame.end());
    return key;
}

size_t uiFrames(const std::vector<DecodedFrame>& frames) {
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [](const DecodedFrame& f) { return f.UI; }));
}

// What both demodulators' frames go through: repeat suppression, then for
// each frame not reported within the last 3 s Heard and, for UI frames,
// the log line and the digipeater, their lines joining the update.
void reportFrames(RepeatFilter& repeats, std::vector<DecodedFrame>& frames, const DecodeWorkerHooks& hooks,
                  DecodeJobResult& result) {
    std::vector<std::string> keys;
    keys.reserve(frames.size());
    for (const DecodedFrame& f : frames) keys.push_back(repeatKey(f));
    for (size_t i : repeats.markReported(keys, hooks.Time->now())) {
        DecodedFrame& f = frames[i];
        // Every frame a demodulator reports holds at least its addresses,
        // control byte and FCS.
        if (hooks.Heard) hooks.Heard(Bytes(f.Frame.begin(), f.Frame.end() - 2));
        if (f.UI) {
            // The whole line, NULs included: the log writer shows control
            // bytes as <0xNN>.
            hooks.Events->log("RX VALID " + f.Line);
            if (hooks.Digipeat) hooks.Digipeat(f.Line, f.Frame);
            result.Update.Lines.push_back(f.Line);
        }
        result.Reported.push_back(std::move(f));
    }
}

}  // namespace

DecodeJobResult runDecodeJob(RepeatFilter& repeats, WindowJob job, const DecodeWorkerHooks& hooks,
                             ClockSearchWorkspace& clockSearch) {
    DecodeResult decoded = decodeBell202(job.samples, clockSearch);
    DecodeJobResult result;
    result.FramesFound = uiFrames(decoded.Frames);
    result.CandidateSeen = decoded.CandidateSeen;
    RXUpdate& update = result.Update;
    update.Carrier = job.carrier;
    update.CRC = result.FramesFound > 0 ? "OK" : decoded.CandidateSeen ? "FAIL" : "--";
    update.Status = "RX RUNNING";
    reportFrames(repeats, decoded.Frames, hooks, result);
    hooks.Post(update);
    if (hooks.Recycle) hooks.Recycle(std::move(job.samples));
    return result;
}

DecodeJobResult runStreamBlock(RepeatFilter& repeats, StreamDemodulator& stream, const StreamBlock& block,
                               const DecodeWorkerHooks& hooks) {
    if (block.lostBefore > 0)
        hooks.Events->log(format("RX stream demodulator fell behind: %llu capture blocks not demodulated",
                         static_cast<unsigned long long>(block.lostBefore)));
    if (block.firstOfRun || block.lostBefore > 0) stream.reset();
    std::vector<DecodedFrame> frames;
    stream.feed(block.samples, frames);
    DecodeJobResult result;
    result.Block = true;
    result.FramesFound = uiFrames(frames);
    if (frames.empty()) return result;
    reportFrames(repeats, frames, hooks, result);
    if (result.FramesFound == 0) return result;
    RXUpdate& update = result.Update;
    update.Carrier = block.carrier;
    update.CRC = "OK";
    update.Status = "RX RUNNING";
    hooks.Post(update);
    return result;
}

DecodeJobResult runDecodeWork(RepeatFilter& repeats, Demodulators& demods, DecodeWork work,
                              const DecodeWorkerHooks& hooks) {
    if (const BlockLease* lease = std::get_if<BlockLease>(&work))
        return runStreamBlock(repeats, demods.Stream, lease->block(), hooks);
    return runDecodeJob(repeats, std::move(std::get<WindowJob>(work)), hooks, demods.ClockSearch);
}

void runDecodeWorker(DecodeQueue& queue, RepeatFilter& repeats, const DecodeWorkerHooks& hooks) {
    Demodulators demods;
    while (std::optional<DecodeWork> work = queue.take()) runDecodeWork(repeats, demods, std::move(*work), hooks);
}

}  // namespace qav
