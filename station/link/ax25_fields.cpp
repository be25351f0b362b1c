/*
 * Splits a frame in one pass: seven-byte addresses up to the one marked last, the control byte, a
 * PID if the frame type carries one, and the rest as information. The first thing that does not
 * fit ends it with the reason. The information is a view, so the frame's bytes must outlive the
 * result.
 */
#include "station/link/ax25_fields.h"

#include "common/format.h"
#include "station/modem/ax25.h"
#include "station/modem/ax25_control.h"

namespace qav {

namespace {

constexpr size_t kAddrLen = 7;
constexpr size_t kMaxAddresses = 10;
constexpr uint8_t kHighBit = 0x80;  // C bit of destination and source, H bit of a repeater

}  // namespace

Result<AX25Fields> splitAX25(ByteView frame) {
    AX25Fields f;
    size_t offset = 0;
    for (size_t count = 1;; ++count, offset += kAddrLen) {
        if (offset + kAddrLen > frame.size) {
            return Error::fail(format("the address field ends after %llu bytes, inside address %d",
                                              static_cast<unsigned long long>(frame.size), static_cast<int>(count)));
        }
        ByteView field(frame.data + offset, kAddrLen);
        if (!typedCallsign(field)) return Error::fail(format("address %d is not a callsign", static_cast<int>(count)));
        DecodedAddress a = decodeAddress(field);
        FrameAddress address{a.Call, a.SSID, count > 2 && (field[6] & kHighBit) != 0};
        if (count == 1) {
            f.Destination = std::move(address);
        } else if (count == 2) {
            f.Source = std::move(address);
        } else {
            f.Via.push_back(std::move(address));
        }
        if (a.Last) {
            if (count == 1) return Error::fail("no source address");
            break;
        }
        // Checked after the last-address mark, so a tenth address that ends the field is still
        // accepted.
        if (count == kMaxAddresses) return Error::fail("more than ten addresses");
    }
    // At least two addresses, 14 bytes, have been read by now, so bytes 6 and 13 exist.
    f.Command = (frame[6] & kHighBit) != 0 && (frame[13] & kHighBit) == 0;
    // The break skips the loop's increment, so offset is still at the last address: with two, 7 +
    // 7 = 14.
    size_t at = offset + kAddrLen;
    if (at >= frame.size) return Error::fail("no control byte");
    f.Control = frame[at++];
    const AX25Control control = readAX25Control(f.Control);
    f.Type = control.Type;
    f.PollFinal = control.PollFinal;
    f.NR = control.NR;
    f.NS = control.NS;
    if (carriesPID(f.Type)) {
        if (at >= frame.size) return Error::fail("no PID byte");
        f.PID = frame[at++];
    }
    f.Info = ByteView(frame.data + at, frame.size - at);
    return f;
}

}  // namespace qav
