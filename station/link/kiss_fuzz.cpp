// The KISS decoder on any byte stream: the messages do not depend on the
// chunks the stream arrives in, each is within the sizes the decoder
// promises, and a data frame sent back through kissDataFrame decodes to
// itself.
#include <vector>

#include "fuzz/fuzz_input.h"
#include "station/link/kiss.h"

using namespace qav;
using qav::fuzz::check;

namespace {

bool same(const KissMessage& a, const KissMessage& b) {
    return a.Kind == b.Kind && a.Port == b.Port && a.Data == b.Data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Chunks chunks(data, size);
    const ByteView stream = chunks.all();

    std::vector<KissMessage> whole;
    // One feed of the whole stream gives the reference result. The run below keeps a single
    // decoder across the chunks, so a frame or an escape pair cut in two has to be finished from
    // the state the decoder holds.
    KissDecoder().feed(stream, whole);

    std::vector<KissMessage> chunked;
    KissDecoder decoder;
    ByteView chunk;
    while (chunks.next(chunk)) decoder.feed(chunk, chunked);

    // Compared before the loop, which indexes chunked with positions taken from whole.
    check(whole.size() == chunked.size(), "message count depends on the chunks");
    size_t fends = 0;
    for (uint8_t b : stream) fends += b == kFend;
    // Bytes before the first FEND are ignored, so a message needs at least its opening FEND. An
    // oversize frame is reported without waiting for a closing one.
    check(whole.size() <= fends, "more messages than FENDs");

    for (size_t i = 0; i < whole.size(); ++i) {
        const KissMessage& m = whole[i];
        check(same(m, chunked[i]), "message depends on the chunks");
        check(m.Data.size() <= kMaxKissFrameBytes, "message longer than a frame");
        switch (m.Kind) {
            case KissKind::Oversize:
            case KissKind::BadEscape:
            case KissKind::Return:
                check(m.Data.empty(), "a dropped frame kept data");
                break;
            case KissKind::Unknown:
            case KissKind::TxDelay:
            case KissKind::Persistence:
            case KissKind::SlotTime:
            case KissKind::TxTail:
            case KissKind::FullDuplex:
                // Unknown holds at least its type byte, and KissSession::handle reads Data[0] of
                // these kinds without testing the size.
                check(!m.Data.empty(), "a command without its value");
                break;
            default:
                break;
        }
        check(m.Port < 16, "port beyond the high nibble");
        if (m.Kind == KissKind::Data) {
            // Strictly less, because the type byte counts towards the limit but is not kept in
            // Data: of 329 bytes at most 328 are the AX.25 frame.
            check(m.Data.size() < kMaxKissFrameBytes, "data longer than a frame");
            std::vector<KissMessage> again;
            KissDecoder().feed(kissDataFrame(m.Data, m.Port), again);
            check(again.size() == 1 && same(again[0], m), "a data frame does not survive kissDataFrame");
        }
        // Fresh defaults for each message, so a value out of range can only come from this one
        // command.
        KissParams params;
        if (applyKissCommand(params, m)) {
            check(params.TxDelay10ms >= 0 && params.TxDelay10ms <= 255 && params.Persistence >= 0 &&
                      params.Persistence <= 255 && params.SlotTime10ms >= 0 && params.SlotTime10ms <= 255 &&
                      params.TxTail10ms >= 0 && params.TxTail10ms <= 255,
                  "a parameter outside its byte");
        }
    }
    return 0;
}
