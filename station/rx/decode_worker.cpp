#include "station/rx/decode_worker.h"

#include "station/modem/demod.h"

namespace qav {

DecodeJobResult runDecodeJob(RXEngine& engine, rxDecodeJob job, const DecodeWorkerHooks& hooks) {
    DecodeResult decoded = decodeBell202(job.samples);
    std::vector<std::string> lines;
    lines.reserve(decoded.Frames.size());
    for (const DecodedFrame& f : decoded.Frames) lines.push_back(f.Line);
    std::vector<size_t> accepted = engine.markReported(lines, hooks.Time->now());

    DecodeJobResult result;
    result.FramesFound = decoded.Frames.size();
    result.CandidateSeen = decoded.CandidateSeen;
    RXUpdate& update = result.Update;
    update.Carrier = job.carrier;
    update.CRC = !decoded.Frames.empty() ? "OK" : decoded.CandidateSeen ? "FAIL" : "--";
    update.Status = "RX RUNNING";
    for (size_t i : accepted) {
        const DecodedFrame& f = decoded.Frames[i];
        // The whole line, NULs included: the log writer shows control
        // bytes as <0xNN>.
        hooks.Log("RX VALID " + f.Line);
        if (hooks.Digipeat) hooks.Digipeat(f.Line, f.Frame);
        update.Lines.push_back(f.Line);
    }
    hooks.Post(update);
    engine.recycle(std::move(job.samples));
    return result;
}

void runDecodeWorker(DecodeQueue& queue, RXEngine& engine, const DecodeWorkerHooks& hooks) {
    while (std::optional<rxDecodeJob> job = queue.take()) runDecodeJob(engine, std::move(*job), hooks);
}

}  // namespace qav
