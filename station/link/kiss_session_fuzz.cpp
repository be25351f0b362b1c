// A KISS client's session fed any stream in chunks, with heard frames
// delivered between them and a transmitter that sometimes refuses: the
// client is never dropped and never answered, only AX.25 frames within the
// longest a client may send reach the transmitter, a refusal is logged
// once rather than once per frame, no frame makes more than one log line,
// and what the client is delivered decodes to the frame heard.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "station/link/ax25_fields.h"
#include "station/link/kiss_session.h"

using namespace qav;
using qav::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Chunks chunks(data, size);
    size_t logs = 0;
    size_t sent = 0;
    size_t refusalsLogged = 0;
    uint32_t draws = 0x2545F491u ^ static_cast<uint32_t>(size);
    KissSessionHooks hooks;
    hooks.Transmit = [&](Bytes frame, const KissParams& params) -> Error {
        check(!frame.empty() && frame.size() <= kMaxAX25FrameBytes, "transmitted frame of a size no client may send");
        check(splitAX25(frame).ok(), "transmitted frame that is not AX.25");
        check(params.Persistence >= 0 && params.Persistence <= 255, "persistence outside its byte");
        ++sent;
        draws = draws * 1103515245u + 12345u;
        return (draws >> 16) % 3 == 0 ? Error::fail("queue full") : Error();
    };
    hooks.Log = [&](const std::string& line) {
        check(!line.empty() && line.size() < 200, "log line empty or unbounded");
        if (line.rfind("KISS frame not sent", 0) == 0) ++refusalsLogged;
        ++logs;
    };
    KissSession session(hooks);

    size_t fends = 0;
    for (uint8_t b : chunks.all()) fends += b == kFend;

    ByteView chunk;
    while (chunks.next(chunk)) {
        Bytes reply;
        std::string reason;
        check(session.received(chunk, reply, reason), "a KISS client was dropped");
        check(reply.empty() && reason.empty(), "a KISS client was answered");
        // Whatever the client has sent, a heard frame reaches it intact.
        HeardFrame heard{Bytes(chunk.begin(), chunk.end()), false};
        std::vector<KissMessage> back;
        KissDecoder().feed(session.deliver(heard), back);
        check(back.size() == 1 && back[0].Kind == KissKind::Data && back[0].Port == 0 &&
                  back[0].Data == heard.Frame,
              "a heard frame does not reach the client as it was");
        check(session.deliver(HeardFrame{heard.Frame, true}).empty(), "the station's own frame echoed");
    }
    check(logs + sent <= fends + refusalsLogged, "more than one log line or transmission per frame");
    check(refusalsLogged <= sent, "a refusal logged without a frame");
    return 0;
}
