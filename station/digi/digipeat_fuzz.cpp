// The digipeater on any frame heard (the input with a good FCS appended,
// so the fuzzer reaches the address walk), under each mode and hop limit
// and with the input's first byte choosing the digipeater's call: a frame
// it repeats is one the station's receivers take, with the information
// field unchanged, at most one address longer and still within ten
// addresses, and fingerprinted as the frame heard.
#include <string>

#include "fuzz/fuzz_input.h"
#include "station/config/config.h"
#include "station/digi/digipeat.h"
#include "station/modem/ax25.h"

using namespace qav;
using qav::fuzz::check;

namespace {

size_t addressesOf(const Bytes& frame) {
    size_t n = 1;
    while ((frame[7 * n - 1] & 0x01) == 0) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kCalls[] = {"N0TST-1", "WIDE1-1", "WIDE2", "N0TST", "K1ABC-15", "RELAY", "A", "WIDE2-2"};
    const Bytes heard = withFCS(ByteView(data + 1, size - 1));
    const std::optional<std::string> heardLine = parseAX25(heard);
    for (const char* mode : {"WIDE1-1 FILL-IN", "WIDE1/WIDE2 NEW-N"}) {
        for (int hops : {1, 2}) {
            Config cfg = defaultConfig();
            cfg.Keying = "VOX";
            cfg.DigiMode = mode;
            cfg.DigiCall = kCalls[data[0] % 8];
            cfg.DigiMaxHops = hops;
            const DigipeatResult r = transformDigipeat(heard, cfg);
            if (!r.Ok) continue;
            check(heardLine.has_value(), "repeated a frame the receivers refuse");
            check(parseAX25(r.Frame) == std::optional<std::string>(r.Text), "a repeat whose line is not its frame's");
            check(r.Frame.size() == heard.size() || r.Frame.size() == heard.size() + 7, "a repeat of another length");
            check(addressesOf(r.Frame) <= 10, "a repeat with more than eight repeaters");
            const size_t sep = heardLine->find(": ");
            const std::string info = heardLine->substr(sep + 2);
            check(r.Text.size() >= info.size() && r.Text.compare(r.Text.size() - info.size(), info.size(), info) == 0,
                  "a repeat whose information changed");
            const Fingerprint fp = digiFingerprint(heard);
            check(fp.Ok && fp.Digest == r.Fingerprint, "a repeat fingerprinted otherwise than the frame heard");
        }
    }
    return 0;
}
