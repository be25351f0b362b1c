#include "station/rx/decode_worker.h"

#include "common/format.h"
#include "station/modem/demod.h"

namespace qav {

namespace {

// What both demodulators' frames go through: repeat suppression, then the
// log line and the digipeater for each frame not reported within the last
// 3 s, whose lines join the update.
void reportFrames(RepeatFilter& repeats, const std::vector<DecodedFrame>& frames, const DecodeWorkerHooks& hooks,
                  RXUpdate& update) {
    std::vector<std::string> lines;
    lines.reserve(frames.size());
    for (const DecodedFrame& f : frames) lines.push_back(f.Line);
    for (size_t i : repeats.markReported(lines, hooks.Time->now())) {
        const DecodedFrame& f = frames[i];
        // The whole line, NULs included: the log writer shows control
        // bytes as <0xNN>.
        hooks.Log("RX VALID " + f.Line);
        if (hooks.Digipeat) hooks.Digipeat(f.Line, f.Frame);
        update.Lines.push_back(f.Line);
    }
}

}  // namespace

DecodeJobResult runDecodeJob(RepeatFilter& repeats, WindowJob job, const DecodeWorkerHooks& hooks) {
    DecodeResult decoded = decodeBell202(job.samples);
    DecodeJobResult result;
    result.FramesFound = decoded.Frames.size();
    result.CandidateSeen = decoded.CandidateSeen;
    RXUpdate& update = result.Update;
    update.Carrier = job.carrier;
    update.CRC = !decoded.Frames.empty() ? "OK" : decoded.CandidateSeen ? "FAIL" : "--";
    update.Status = "RX RUNNING";
    reportFrames(repeats, decoded.Frames, hooks, update);
    hooks.Post(update);
    if (hooks.Recycle) hooks.Recycle(std::move(job.samples));
    return result;
}

DecodeJobResult runStreamBlock(RepeatFilter& repeats, StreamDemodulator& stream, const StreamBlock& block,
                               const DecodeWorkerHooks& hooks) {
    if (block.lostBefore > 0)
        hooks.Log(format("RX stream demodulator fell behind: %llu capture blocks not demodulated",
                         static_cast<unsigned long long>(block.lostBefore)));
    if (block.firstOfRun || block.lostBefore > 0) stream.reset();
    std::vector<DecodedFrame> frames;
    stream.feed(block.samples, frames);
    DecodeJobResult result;
    result.FramesFound = frames.size();
    if (frames.empty()) return result;
    RXUpdate& update = result.Update;
    update.Carrier = block.carrier;
    update.CRC = "OK";
    update.Status = "RX RUNNING";
    reportFrames(repeats, frames, hooks, update);
    hooks.Post(update);
    return result;
}

void runDecodeWorker(DecodeQueue& queue, RepeatFilter& repeats, const DecodeWorkerHooks& hooks) {
    StreamDemodulator stream;
    while (std::optional<DecodeWork> work = queue.take()) {
        if (BlockLease* lease = std::get_if<BlockLease>(&*work)) runStreamBlock(repeats, stream, lease->block(), hooks);
        else runDecodeJob(repeats, std::move(std::get<WindowJob>(*work)), hooks);
    }
}

}  // namespace qav
