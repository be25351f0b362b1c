/*
 * Builds the frame in steps: refusals first, then the information text, then the AX.25 encoding.
 * The first failure sets the error and returns at once, with the frame and text left unfilled.
 */
#include "station/tx/operator_frame.h"

#include "station/config/choices.h"
#include "station/modem/ax25.h"

namespace qav {

ComposedFrame composeFrame(const Config& cfg, const std::string& message, const PositionReport& position) {
    ComposedFrame c;
    c.Cfg = cfg;
    const ModeKind mode = modeOf(cfg.Mode);
    // Checked before the keying, so Monitor mode gives its own message when both would refuse.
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
        // Asked for only in APRS mode and after the refusals.
        std::optional<std::string> report = position();
        if (!report) {
            c.Err = Error::fail(
                "No valid APRS position is available. Open APRS SETUP and enter manual coordinates or establish a "
                "GPS fix");
            return c;
        }
        // Replaces the typed message; the comment follows the report with no separator.
        info = *report + cfg.APRSComment;
    }
    Result<Bytes> frame = makeAX25(cfg.MyCall, cfg.Dest, cfg.Path, info);
    if (!frame.ok()) {
        c.Err = frame.Err;
        return c;
    }
    c.Frame = std::move(frame.Value);
    c.Info = std::move(info);
    return c;
}

}  // namespace qav
