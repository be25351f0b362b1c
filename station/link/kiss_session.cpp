/*
 * Turns the bytes of one KISS client into transmit requests and parameter changes, and heard
 * frames into bytes for that client. The received method runs the stream through the decoder and
 * hands each finished message to handle, which acts on it or logs why it did not. Parameter
 * commands update params_, which goes along with each later data frame, so the order of messages
 * in the stream matters. Nothing a client sends makes received fail: problems end in the log.
 */
#include "station/link/kiss_session.h"

#include <vector>

#include "common/format.h"

namespace qav {

namespace {

const char* nameOf(KissKind kind) {
    switch (kind) {
        case KissKind::TxDelay: return "TXDELAY";
        case KissKind::Persistence: return "P";
        case KissKind::SlotTime: return "SLOTTIME";
        case KissKind::TxTail: return "TXTAIL";
        case KissKind::FullDuplex: return "FULLDUPLEX";
        default: return "?";
    }
}

}  // namespace

// The reply and reason parameters stay unnamed because nothing is ever written to them. A chunk
// that ends inside a frame may yield no message; decoder_ keeps the part for the next call.
bool KissSession::received(ByteView bytes, Bytes&, std::string&) {
    std::vector<KissMessage> messages;
    decoder_.feed(bytes, messages);
    for (const KissMessage& m : messages) handle(m);
    return true;
}

void KissSession::handle(const KissMessage& m) {
    switch (m.Kind) {
        case KissKind::Data: {
            if (m.Port != 0) {
                log(format("KISS frame for port %d refused: the station has port 0 only", m.Port));
                return;
            }
            // The split is only a test of form. What is transmitted is m.Data, byte for byte as
            // the client sent it.
            Result<AX25Fields> fields = splitAX25(m.Data);
            if (!fields.ok()) {
                log("KISS frame refused: not AX.25: " + fields.Err.message());
                return;
            }
            if (!hooks_.Transmit) {
                log("KISS frame refused: the station does not transmit");
                return;
            }
            Error err = hooks_.Transmit(m.Data, params_);
            // Compared with the previous reason before refusal_ is overwritten below. Two "queue
            // full" refusals in a row give one line; a frame taken in between empties refusal_, so
            // the second would be logged again. Frames turned away above never touch it.
            if (err && err.message() != refusal_) log("KISS frame not sent: " + err.message());
            refusal_ = err ? err.message() : std::string();
            return;
        }
        case KissKind::TxDelay:
        case KissKind::Persistence:
        case KissKind::SlotTime:
        case KissKind::TxTail:
        case KissKind::FullDuplex:
            if (m.Port != 0) {
                log(format("KISS %s for port %d ignored: the station has port 0 only", nameOf(m.Kind), m.Port));
                return;
            }
            if (applyKissCommand(params_, m)) {
                // Logs the raw byte in KISS units: TXDELAY 25 means 250 ms.
                log(format("KISS %s set to %d", nameOf(m.Kind), m.Data[0]));
            }
            return;
        case KissKind::SetHardware:
            log("KISS SETHARDWARE ignored: the modem has no settings a client may change");
            return;
        case KissKind::Return:
            log("KISS RETURN ignored: the TCP interface has no other mode");
            return;
        case KissKind::Oversize:
            log(format("KISS frame dropped: longer than %d bytes", static_cast<int>(kMaxKissFrameBytes)));
            return;
        case KissKind::BadEscape:
            log("KISS frame dropped: FESC followed by neither TFEND nor TFESC");
            return;
        case KissKind::Unknown: {
            // An Unknown message holds its whole frame, type byte first.
            const uint8_t type = m.Data[0];
            // The low nibble is the command, the high one the port. Type 0x02 alone has command 2,
            // which is a parameter lacking its value; 0x0C has command 12, which is no parameter.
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

// The Log hook may be empty, in which case messages are discarded.
void KissSession::log(const std::string& message) const {
    if (hooks_.Log) hooks_.Log(message);
}

}  // namespace qav
