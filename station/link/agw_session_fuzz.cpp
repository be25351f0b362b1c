// An AGW client's session fed any stream in chunks, with heard and sent
// frames delivered between them, monitoring and raw frames switched by the
// client itself, time passing and a transmitter that sometimes refuses:
// every answer is a well-formed message of a kind the session answers
// with and of a bounded size, no message makes more than one answer, only
// AX.25 frames within the longest a client may send reach the
// transmitter, the client is dropped only for a length it cannot be
// trusted with, and what the client is delivered is well-formed.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "fuzz/fuzz_input.h"
#include "station/link/agw_session.h"
#include "station/link/ax25_fields.h"
#include "station/modem/ax25.h"

using namespace qav;
using qav::fuzz::check;

namespace {

// The messages of an answer or a delivery, which may carry more than a
// client may send (a heard frame can be long).
std::vector<AgwMessage> splitAnswers(const Bytes& bytes) {
    std::vector<AgwMessage> out;
    size_t at = 0;
    while (at < bytes.size()) {
        check(bytes.size() - at >= kAgwHeaderBytes, "answer cut inside a header");
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(bytes[at + 28 + i]) << (8 * i);
        check(bytes.size() - at - kAgwHeaderBytes >= len, "answer shorter than its DataLen");
        AgwMessage m;
        m.Header.Port = bytes[at];
        m.Header.DataKind = static_cast<char>(bytes[at + 4]);
        m.Data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + kAgwHeaderBytes),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + kAgwHeaderBytes + len));
        out.push_back(std::move(m));
        at += kAgwHeaderBytes + len;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Chunks chunks(data, size);
    FakeClock clock;
    uint32_t draws = 0x9E3779B9u ^ static_cast<uint32_t>(size);
    size_t logs = 0;
    size_t sent = 0;
    AgwSessionHooks hooks;
    hooks.Outstanding = [&] { return static_cast<size_t>(draws % 7); };
    hooks.Transmit = [&](Bytes frame) -> Error {
        check(!frame.empty() && frame.size() <= kMaxAX25FrameBytes, "transmitted frame of a size no client may send");
        check(splitAX25(frame).ok(), "transmitted frame that is not AX.25");
        ++sent;
        draws = draws * 1103515245u + 12345u;
        return (draws >> 16) % 3 == 0 ? Error::fail("queue full") : Error();
    };
    hooks.Log = [&](const std::string& line) {
        check(!line.empty() && line.size() < 400, "log line empty or unbounded");
        ++logs;
    };
    AgwSession session(clock, hooks);

    size_t answers = 0;
    bool dropped = false;
    ByteView chunk;
    while (chunks.next(chunk)) {
        Bytes reply;
        std::string reason;
        const bool kept = session.received(chunk, reply, reason);
        check(kept == reason.empty(), "a drop without a reason, or a reason without a drop");
        if (!kept) {
            check(reason.find("more than") != std::string::npos, "dropped for anything but an untrusted length");
            dropped = true;
        }
        for (const AgwMessage& m : splitAnswers(reply)) {
            ++answers;
            check(std::strchr("RGgyYXd", m.Header.DataKind) != nullptr && m.Header.DataKind != 0,
                  "an answer of a kind the session does not answer with");
            check(m.Data.size() <= 64, "an answer longer than any the session gives");
        }
        clock.advance(std::chrono::seconds(chunk.size));
        // A chunk of the client's stream stands for a frame heard and for
        // one the station sent, whether or not it is AX.25.
        for (bool own : {false, true}) {
            const Bytes delivered = session.deliver(HeardFrame{Bytes(chunk.begin(), chunk.end()), own});
            for (const AgwMessage& m : splitAnswers(delivered)) {
                check(own ? m.Header.DataKind == 'T' : (m.Header.DataKind != 0 && std::strchr("UISK", m.Header.DataKind) != nullptr),
                      "a delivery of a kind not delivered");
                if (m.Header.DataKind == 'K') {
                    check(m.Data.size() == chunk.size + 1 && m.Data[0] == 0, "a raw frame not as it was heard");
                }
            }
        }
        if (dropped) break;
    }
    // At most an answer and a log line for each message (a refused
    // registration has both), and a transmission for each.
    const size_t messages = chunks.all().size / kAgwHeaderBytes;
    check(answers + logs <= 2 * messages && sent <= messages, "more answers or log lines than messages allow");
    return 0;
}
