#include "station/modem/ax25_control.h"

namespace qav {

namespace {

constexpr uint8_t kPollFinal = 0x10;

}  // namespace

AX25Control readAX25Control(uint8_t control) {
    AX25Control c;
    c.PollFinal = (control & kPollFinal) != 0;
    if ((control & 0x01) == 0) {
        c.Type = FrameType::I;
        c.NS = (control >> 1) & 0x07;
        c.NR = (control >> 5) & 0x07;
        return c;
    }
    if ((control & 0x03) == 0x01) {
        static const FrameType kSupervisory[] = {FrameType::RR, FrameType::RNR, FrameType::REJ, FrameType::SREJ};
        c.Type = kSupervisory[(control >> 2) & 0x03];
        c.NR = (control >> 5) & 0x07;
        return c;
    }
    switch (control & ~kPollFinal) {
        case 0x03: c.Type = FrameType::UI; break;
        case 0x2F: c.Type = FrameType::SABM; break;
        case 0x6F: c.Type = FrameType::SABME; break;
        case 0x43: c.Type = FrameType::DISC; break;
        case 0x63: c.Type = FrameType::UA; break;
        case 0x0F: c.Type = FrameType::DM; break;
        case 0x87: c.Type = FrameType::FRMR; break;
        case 0xAF: c.Type = FrameType::XID; break;
        case 0xE3: c.Type = FrameType::TEST; break;
        default: c.Type = FrameType::U; break;
    }
    return c;
}

const char* frameTypeName(FrameType type) {
    switch (type) {
        case FrameType::I: return "I";
        case FrameType::RR: return "RR";
        case FrameType::RNR: return "RNR";
        case FrameType::REJ: return "REJ";
        case FrameType::SREJ: return "SREJ";
        case FrameType::UI: return "UI";
        case FrameType::SABM: return "SABM";
        case FrameType::SABME: return "SABME";
        case FrameType::DISC: return "DISC";
        case FrameType::UA: return "UA";
        case FrameType::DM: return "DM";
        case FrameType::FRMR: return "FRMR";
        case FrameType::XID: return "XID";
        case FrameType::TEST: return "TEST";
        case FrameType::U: return "U";
    }
    return "U";
}

bool carriesPID(FrameType type) { return type == FrameType::I || type == FrameType::UI; }

}  // namespace qav
