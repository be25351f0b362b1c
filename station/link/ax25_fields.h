#pragma once
// The parts of an AX.25 frame as programs on the TCP interfaces hand it over
// and are shown it: without its FCS, of any frame type, not only the UI
// frames the station itself makes. Used to refuse a client's frame that is
// not AX.25 before it reaches the transmitter, and to describe a heard frame
// on the packet-engine monitor.

#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "station/modem/ax25_control.h"

namespace qav {

// The longest frame a client may hand over, without FCS: ten addresses of
// seven bytes (destination, source, eight repeaters), control, PID and 256
// information bytes, 328 bytes (330 on the air with the FCS). Anything
// longer is not a frame this station sends.
constexpr size_t kMaxAX25FrameBytes = 10 * 7 + 1 + 1 + 256;

struct FrameAddress {
    std::string Call;  // without the padding spaces
    int SSID = 0;
    bool Repeated = false;  // H bit, repeaters only
};

struct AX25Fields {
    FrameAddress Destination;
    FrameAddress Source;
    std::vector<FrameAddress> Via;
    // A version 2 command: destination C bit set, source C bit clear. It
    // tells whether the P/F bit is a poll or a final.
    bool Command = false;
    uint8_t Control = 0;
    FrameType Type = FrameType::U;
    bool PollFinal = false;
    int NR = -1;  // I and supervisory frames
    int NS = -1;  // I frames
    std::optional<uint8_t> PID;  // I and UI frames
    ByteView Info;  // into the frame that was split
};

// The fields of a frame without FCS (modulo-8 control), or why it is not an
// AX.25 frame: every address of one to six upper-case letters or digits
// padded with spaces, two to ten addresses, a control byte, and a PID where
// the frame type carries one.
Result<AX25Fields> splitAX25(ByteView frame);

}  // namespace qav
