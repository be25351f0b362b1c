#include "station/tx/operator_frame.h"

#include "common/format.h"
#include "station/config/choices.h"
#include "station/modem/ax25.h"

namespace qav {

namespace {

// AX.25 allows eight; a frame with more is one the streaming demodulator
// and the digipeaters of other stations do not take from the air.
constexpr size_t kMaxRepeaters = 8;

// The repeaters of a frame makeAX25 made: the addresses up to the one with
// the extension bit, less the destination and the source.
size_t repeatersOf(const Bytes& frame) {
    size_t last = 0;
    while ((frame[7 * last + 6] & 0x01) == 0) ++last;
    return last - 1;
}

}  // namespace

ComposedFrame composeFrame(const Config& cfg, const std::string& message, const PositionReport& position) {
    ComposedFrame c;
    c.Cfg = cfg;
    const ModeKind mode = modeOf(cfg.Mode);
    if (mode == ModeKind::Monitor) {
        c.Err = Error::fail("Monitor mode is receive-only");
        return c;
    }
    if (keyingOf(cfg.Keying) == KeyingKind::ReceiveOnly) {
        c.Err = Error::fail("Receive Only blocks transmit");
        return c;
    }
    std::string info = message;
    if (mode == ModeKind::APRS) {
        std::optional<std::string> report = position();
        if (!report) {
            c.Err = Error::fail(
                "No valid APRS position is available. Open APRS SETUP and enter manual coordinates or establish a "
                "GPS fix");
            return c;
        }
        info = *report + cfg.APRSComment;
    }
    Result<Bytes> frame = makeAX25(cfg.MyCall, cfg.Dest, cfg.Path, info);
    if (!frame.ok()) {
        c.Err = frame.Err;
        return c;
    }
    if (repeatersOf(frame.Value) > kMaxRepeaters) {
        c.Err = Error::fail(format("path %s: more than %d repeaters", quote(normalizedPath(cfg.Path)).c_str(),
                                   static_cast<int>(kMaxRepeaters)));
        return c;
    }
    // A comment of any length may be typed or written into the file.
    if (frame.Value.size() > kLongestFrameBytes) {
        c.Err = Error::fail(format("the frame would be %d bytes, longer than the %d the station's receivers take",
                                   static_cast<int>(frame.Value.size()), static_cast<int>(kLongestFrameBytes)));
        return c;
    }
    c.Frame = std::move(frame.Value);
    c.Info = std::move(info);
    return c;
}

}  // namespace qav
