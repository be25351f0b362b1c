#include <cstdio>

#include "station/audio/wav_file.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "tools/qav_modem/commands.h"
#include "tools/qav_modem/options.h"

namespace qav::tool {

int runEncode(const std::vector<std::string>& args) {
    Result<Options> opts = parseOptions(args, {"src", "dest", "path", "info", "out"});
    if (!opts.ok()) {
        std::fprintf(stderr, "qav-modem encode: %s\n", opts.Err.message().c_str());
        return 2;
    }
    auto src = opts.Value.get("src");
    auto dest = opts.Value.get("dest");
    auto info = opts.Value.get("info");
    auto out = opts.Value.get("out");
    if (!src || !dest || !info || !out || !opts.Value.Positional.empty()) {
        std::fprintf(stderr,
                     "usage: qav-modem encode --src CALL --dest CALL [--path PATH] --info TEXT --out FILE.wav\n");
        return 2;
    }
    Result<Bytes> frame = makeAX25(*src, *dest, opts.Value.get("path").value_or(""), *info);
    if (!frame.ok()) {
        std::fprintf(stderr, "%s\n", frame.Err.message().c_str());
        return 2;
    }
    std::vector<int16_t> burst =
        modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    if (Error err = writePCM16WAV(*out, burst, bell202::kSampleRate)) {
        std::fprintf(stderr, "qav-modem encode: %s\n", err.message().c_str());
        return 1;
    }
    std::fprintf(stderr, "%zu-byte frame, %zu samples (%.3f s) written to %s\n", frame.Value.size(), burst.size(),
                 static_cast<double>(burst.size()) / bell202::kSampleRate, out->c_str());
    return 0;
}

}  // namespace qav::tool
