#include "station/rx/decode_worker.h"

#include "station/modem/demod.h"

namespace qav {

DecodeJobResult runDecodeJob(RXEngine& engine, rxDecodeJob job, const DecodeWorkerHooks& hooks) {
    DecodeResult decoded = decodeBell202(job.samples);
    std::vector<std::string> lines;
    lines.reserve(decoded.Frames.size());
    for (const DecodedFrame& f : decoded.Frames) lines.push_back(f.Line);
    std::vector<size_t> accepted = engine.markReported(lines, hooks.Now());

    DecodeJobResult result;
    result.FramesFound = decoded.Frames.size();
    result.CandidateSeen = decoded.CandidateSeen;
    RXUpdate& update = result.Update;
    update.Carrier = job.carrier;
    update.CRC = !decoded.Frames.empty() ? "OK" : decoded.CandidateSeen ? "FAIL" : "--";
    update.Status = "RX RUNNING";
    for (size_t i : accepted) {
        const DecodedFrame& f = decoded.Frames[i];
        // Bytes from the air go to the log as received, NULs included.
        hooks.Log("RX VALID " + f.Line);
        if (hooks.Digipeat) hooks.Digipeat(f.Line, f.Frame);
        update.Lines.push_back(f.Line);
    }
    hooks.Post(update);
    engine.recycle(std::move(job.samples));
    return result;
}

}  // namespace qav
