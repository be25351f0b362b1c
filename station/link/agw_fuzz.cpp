// The AGW decoder on any byte stream: the messages and the point where the
// stream is given up do not depend on the chunks, no message carries more
// than a client may send, and every message encoded again decodes to itself.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "station/link/agw.h"

using namespace qav;
using qav::fuzz::check;

namespace {

bool same(const AgwMessage& a, const AgwMessage& b) {
    const AgwHeader& x = a.Header;
    const AgwHeader& y = b.Header;
    return x.Port == y.Port && x.DataKind == y.DataKind && x.PID == y.PID && x.CallFrom == y.CallFrom &&
           x.CallTo == y.CallTo && x.User == y.User && a.Data == b.Data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Chunks chunks(data, size);

    std::vector<AgwMessage> whole;
    AgwDecoder first;
    const bool wholeFailed = static_cast<bool>(first.feed(chunks.all(), whole));
    if (wholeFailed) {
        std::vector<AgwMessage> none;
        check(static_cast<bool>(first.feed(chunks.all(), none)) && none.empty(), "a given-up stream decoded again");
    }

    std::vector<AgwMessage> chunked;
    AgwDecoder decoder;
    bool chunkedFailed = false;
    ByteView chunk;
    while (chunks.next(chunk)) {
        if (decoder.feed(chunk, chunked)) chunkedFailed = true;
    }
    check(wholeFailed == chunkedFailed, "giving up depends on the chunks");
    check(whole.size() == chunked.size(), "message count depends on the chunks");
    check(whole.size() <= chunks.all().size / kAgwHeaderBytes, "more messages than headers");

    for (size_t i = 0; i < whole.size(); ++i) {
        const AgwMessage& m = whole[i];
        check(same(m, chunked[i]), "message depends on the chunks");
        check(m.Data.size() <= kAgwMaxDataLen, "message with more data than a client may send");
        check(m.Header.CallFrom.size() <= kAgwCallBytes && m.Header.CallTo.size() <= kAgwCallBytes,
              "call longer than its field");
        std::vector<AgwMessage> again;
        check(!AgwDecoder().feed(encodeAgw(m.Header, m.Data), again) && again.size() == 1 && same(again[0], m),
              "a message does not survive encodeAgw");
    }
    return 0;
}
