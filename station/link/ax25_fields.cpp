/*
 * Takes an AX.25 frame apart into addresses, control fields, PID and information, or returns an
 * error for the first thing that does not fit. splitAX25 walks the seven-byte addresses, checking
 * the callsign of each before decodeAddress sees it, and then passes the control byte to
 * decodeControl, whose frame type decides whether a PID follows.
 */
#include "station/link/ax25_fields.h"

#include "common/format.h"
#include "station/modem/ax25.h"

namespace qav {

namespace {

constexpr size_t kAddrLen = 7;
constexpr size_t kMaxAddresses = 10;
constexpr uint8_t kHighBit = 0x80;  // C bit of destination and source, H bit of a repeater
constexpr uint8_t kPollFinal = 0x10;

bool isCallChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// decodeAddress drops every space, so "N0 CAL" would pass as "N0CAL"; the
// shifted characters are checked here, spaces allowed only as the padding.
bool wellFormedCall(ByteView field) {
    // Once a space is seen only spaces may follow: "N0CAL " passes, "N0 CAL" fails at the C. A
    // space in first place is refused, and with it a blank callsign.
    bool padding = false;
    for (size_t i = 0; i < 6; ++i) {
        if (field[i] & 0x01) return false;  // an extension bit inside the callsign
        char c = static_cast<char>(field[i] >> 1);
        if (c == ' ') {
            if (i == 0) return false;
            padding = true;
        } else if (padding || !isCallChar(c)) {
            return false;
        }
    }
    return true;
}

void decodeControl(uint8_t c, AX25Fields& f) {
    f.PollFinal = (c & kPollFinal) != 0;
    if ((c & 0x01) == 0) {
        f.Type = FrameType::I;
        f.NS = (c >> 1) & 0x07;
        f.NR = (c >> 5) & 0x07;
        return;
    }
    if ((c & 0x03) == 0x01) {
        static const FrameType kSupervisory[] = {FrameType::RR, FrameType::RNR, FrameType::REJ, FrameType::SREJ};
        f.Type = kSupervisory[(c >> 2) & 0x03];
        f.NR = (c >> 5) & 0x07;
        return;
    }
    // The poll/final bit, already saved above, is masked out so that 2F and 3F both match SABM.
    switch (c & ~kPollFinal) {
        case 0x03: f.Type = FrameType::UI; break;
        case 0x2F: f.Type = FrameType::SABM; break;
        case 0x6F: f.Type = FrameType::SABME; break;
        case 0x43: f.Type = FrameType::DISC; break;
        case 0x63: f.Type = FrameType::UA; break;
        case 0x0F: f.Type = FrameType::DM; break;
        case 0x87: f.Type = FrameType::FRMR; break;
        case 0xAF: f.Type = FrameType::XID; break;
        case 0xE3: f.Type = FrameType::TEST; break;
        default: f.Type = FrameType::U; break;
    }
}

}  // namespace

// Info in the result points into frame, so the caller must keep those bytes alive while it is
// used.
Result<AX25Fields> splitAX25(ByteView frame) {
    AX25Fields f;
    size_t offset = 0;
    for (size_t count = 1;; ++count, offset += kAddrLen) {
        if (offset + kAddrLen > frame.size) {
            return Error::fail(format("the address field ends after %llu bytes, inside address %d",
                                              static_cast<unsigned long long>(frame.size), static_cast<int>(count)));
        }
        ByteView field(frame.data + offset, kAddrLen);
        if (!wellFormedCall(field)) return Error::fail(format("address %d is not a callsign", static_cast<int>(count)));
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
        if (count == kMaxAddresses) return Error::fail("more than ten addresses");
    }
    // Bytes 6 and 13 exist, since the loop ends without an error only after at least two
    // addresses. Equal C bits count as not a command.
    f.Command = (frame[6] & kHighBit) != 0 && (frame[13] & kHighBit) == 0;
    // The break skipped the loop's increment, so offset still points at the last address.
    size_t at = offset + kAddrLen;
    if (at >= frame.size) return Error::fail("no control byte");
    f.Control = frame[at++];
    decodeControl(f.Control, f);
    if (f.Type == FrameType::I || f.Type == FrameType::UI) {
        if (at >= frame.size) return Error::fail("no PID byte");
        f.PID = frame[at++];
    }
    f.Info = ByteView(frame.data + at, frame.size - at);
    return f;
}

}  // namespace qav
