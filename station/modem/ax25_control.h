#pragma once
// The control byte of an AX.25 frame read as modulo-8 operation names it.
// One reading serves the frames the demodulators hand on besides the
// monitor's and the frames the TCP interfaces' clients hand over, so a
// frame is the same kind wherever it is met.

#include <cstdint>

namespace qav {

// U: a U frame AX.25 does not define.
enum class FrameType { I, RR, RNR, REJ, SREJ, UI, SABM, SABME, DISC, UA, DM, FRMR, XID, TEST, U };

struct AX25Control {
    FrameType Type = FrameType::U;
    bool PollFinal = false;
    int NR = -1;  // I and supervisory frames
    int NS = -1;  // I frames
};

AX25Control readAX25Control(uint8_t control);

// "I", "RR", ... "TEST", and "U" for a U frame AX.25 does not define.
const char* frameTypeName(FrameType type);

// I and UI frames: a PID byte follows the control byte.
bool carriesPID(FrameType type);

}  // namespace qav
