#include "station/link/kiss_session.h"

#include <vector>

#include "common/format.h"

namespace qav {

namespace {

const char* nameOf(KissMessage::Kind kind) {
    switch (kind) {
        case KissMessage::TxDelay: return "TXDELAY";
        case KissMessage::Persistence: return "P";
        case KissMessage::SlotTime: return "SLOTTIME";
        case KissMessage::TxTail: return "TXTAIL";
        case KissMessage::FullDuplex: return "FULLDUPLEX";
        default: return "?";
    }
}

}  // namespace

bool KissSession::received(ByteView bytes, Bytes&, std::string&) {
    std::vector<KissMessage> messages;
    decoder_.feed(bytes, messages);
    for (const KissMessage& m : messages) handle(m);
    return true;
}

void KissSession::handle(const KissMessage& m) {
    switch (m.kind) {
        case KissMessage::Data: {
            if (m.port != 0) {
                log(format("KISS frame for port %d refused: the station has port 0 only", m.port));
                return;
            }
            Result<AX25Fields> fields = splitAX25(m.data);
            if (!fields.ok()) {
                log("KISS frame refused: not AX.25: " + fields.Err.message());
                return;
            }
            if (!hooks_.Transmit) {
                log("KISS frame refused: the station does not transmit");
                return;
            }
            Error err = hooks_.Transmit(m.data);
            if (err) log("KISS frame not sent: " + err.message());
            return;
        }
        case KissMessage::TxDelay:
        case KissMessage::Persistence:
        case KissMessage::SlotTime:
        case KissMessage::TxTail:
        case KissMessage::FullDuplex:
            if (m.port != 0) {
                log(format("KISS %s for port %d ignored: the station has port 0 only", nameOf(m.kind), m.port));
                return;
            }
            if (applyKissCommand(params_, m)) {
                log(format("KISS %s set to %d", nameOf(m.kind), m.data[0]));
                if (hooks_.Parameters) hooks_.Parameters(params_);
            }
            return;
        case KissMessage::SetHardware:
            log("KISS SETHARDWARE ignored: the modem has no settings a client may change");
            return;
        case KissMessage::Return:
            log("KISS RETURN ignored: the TCP interface has no other mode");
            return;
        case KissMessage::Oversize:
            log(format("KISS frame dropped: longer than %d bytes", static_cast<int>(kMaxKissFrameBytes)));
            return;
        case KissMessage::BadEscape:
            log("KISS frame dropped: FESC followed by neither TFEND nor TFESC");
            return;
        case KissMessage::Unknown: {
            // An Unknown message holds its whole frame, type byte first.
            const uint8_t type = m.data[0];
            const int command = type & 0x0F;
            const bool parameter = command >= 1 && command <= 5;
            log(format("KISS type byte 0x%02X ignored: %s", type,
                       parameter ? "no value follows it" : "not a KISS command"));
            return;
        }
    }
}

Bytes KissSession::deliver(const HeardFrame& frame) {
    if (frame.Sent) return Bytes();
    return kissDataFrame(frame.Frame, 0);
}

void KissSession::log(const std::string& message) const {
    if (hooks_.Log) hooks_.Log(message);
}

}  // namespace qav
