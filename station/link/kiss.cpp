/*
 * Turns KISS byte streams into messages and AX.25 frames into KISS frames, and decides when a
 * waiting frame may go on the air. The decoder unescapes each byte into a bounded buffer and, at
 * the closing FEND, has the buffer split into port, command and data. Parameter messages are
 * applied to a KissParams, which the persistence gate and the slot length then read. Decoder state
 * lasts between calls, so one decoder must see one stream's chunks in order.
 */
#include "station/link/kiss.h"

namespace qav {

namespace {

constexpr uint8_t kReturnType = 0xFF;

enum Command : uint8_t {
    kData = 0,
    kTxDelay = 1,
    kPersistence = 2,
    kSlotTime = 3,
    kTxTail = 4,
    kFullDuplex = 5,
    kSetHardware = 6,
};

void appendEscaped(Bytes& out, uint8_t b) {
    if (b == kFend) {
        out.push_back(kFesc);
        out.push_back(kTfend);
    } else if (b == kFesc) {
        out.push_back(kFesc);
        out.push_back(kTfesc);
    } else {
        out.push_back(b);
    }
}

// frame must hold at least the type byte; the decoder calls this only for a non-empty buffer.
KissMessage messageOf(const Bytes& frame) {
    KissMessage m;
    const uint8_t type = frame[0];
    // Tested on the whole byte before it is split: as nibbles 0xFF would read as port 15 with
    // command 15 and come out as Unknown.
    if (type == kReturnType) {
        m.Kind = KissKind::Return;
        return m;
    }
    m.Port = static_cast<uint8_t>(type >> 4);
    const uint8_t command = type & 0x0F;
    Bytes rest(frame.begin() + 1, frame.end());
    switch (command) {
        case kData: m.Kind = KissKind::Data; break;
        case kTxDelay: m.Kind = KissKind::TxDelay; break;
        case kPersistence: m.Kind = KissKind::Persistence; break;
        case kSlotTime: m.Kind = KissKind::SlotTime; break;
        case kTxTail: m.Kind = KissKind::TxTail; break;
        case kFullDuplex: m.Kind = KissKind::FullDuplex; break;
        case kSetHardware: m.Kind = KissKind::SetHardware; break;
        default: m.Kind = KissKind::Unknown; break;
    }
    const bool needsValue = command >= kTxDelay && command <= kFullDuplex;
    // A parameter without its value becomes Unknown, so a TxDelay to FullDuplex message from the
    // decoder has at least one data byte.
    if (m.Kind == KissKind::Unknown || (needsValue && rest.empty())) {
        m.Kind = KissKind::Unknown;
        m.Data = frame;
        return m;
    }
    m.Data = std::move(rest);
    return m;
}

}  // namespace

Bytes kissDataFrame(ByteView ax25, uint8_t port) {
    Bytes out;
    out.reserve(ax25.size + ax25.size / 8 + 4);
    out.push_back(kFend);
    // The type byte is escaped too: data for port 12 has type 0xC0, which unescaped would read as
    // a FEND.
    appendEscaped(out, static_cast<uint8_t>((port & 0x0F) << 4 | kData));
    for (uint8_t b : ax25) appendEscaped(out, b);
    out.push_back(kFend);
    return out;
}

void KissDecoder::feed(ByteView chunk, std::vector<KissMessage>& out) {
    for (uint8_t b : chunk) add(b, out);
}

void KissDecoder::add(uint8_t b, std::vector<KissMessage>& out) {
    if (b == kFend) {
        if (state_ == State::Escaped) {
            problem(KissKind::BadEscape, out);
        } else if (state_ == State::InFrame && !frame_.empty()) {
            out.push_back(messageOf(frame_));
        }
        // One FEND both ends a frame and opens the next, so neighbouring frames may share it.
        frame_.clear();
        state_ = State::InFrame;
        return;
    }
    switch (state_) {
        case State::Hunting:
        case State::Skipping:
            return;
        case State::InFrame:
            if (b == kFesc) {
                state_ = State::Escaped;
                return;
            }
            break;
        case State::Escaped:
            if (b == kTfend) {
                b = kFend;
            } else if (b == kTfesc) {
                b = kFesc;
            } else {
                problem(KissKind::BadEscape, out);
                return;
            }
            state_ = State::InFrame;
            break;
    }
    // Checked after unescaping and before the push, so an escaped pair counts as one byte and a
    // frame of exactly the limit still passes.
    if (frame_.size() == kMaxKissFrameBytes) {
        problem(KissKind::Oversize, out);
        return;
    }
    frame_.push_back(b);
}

// The frame so far is dropped and the rest of it skipped up to the next FEND.
void KissDecoder::problem(KissKind kind, std::vector<KissMessage>& out) {
    KissMessage m;
    m.Kind = kind;
    // The port is known only once the type byte has been stored; 0xFF carries none, so Port stays
    // 0.
    if (!frame_.empty() && frame_[0] != kReturnType) m.Port = static_cast<uint8_t>(frame_[0] >> 4);
    out.push_back(std::move(m));
    frame_.clear();
    state_ = State::Skipping;
}

bool applyKissCommand(KissParams& params, const KissMessage& message) {
    if (message.Data.empty()) return false;
    const int value = message.Data[0];
    switch (message.Kind) {
        case KissKind::TxDelay: params.TxDelay10ms = value; return true;
        case KissKind::Persistence: params.Persistence = value; return true;
        case KissKind::SlotTime: params.SlotTime10ms = value; return true;
        case KissKind::TxTail: params.TxTail10ms = value; return true;
        case KissKind::FullDuplex: params.FullDuplex = value != 0; return true;
        default: return false;
    }
}

ChannelAccess PersistenceGate::decide(bool channelBusy, const KissParams& params) {
    if (params.FullDuplex) return ChannelAccess::Transmit;
    if (channelBusy) return ChannelAccess::WaitClear;
    // With persistence 63, draws 0 to 63 transmit: 64 of 256, one in four.
    return random_() <= params.Persistence ? ChannelAccess::Transmit : ChannelAccess::WaitSlot;
}

std::chrono::milliseconds slotDuration(const KissParams& params) {
    return std::chrono::milliseconds(10 * params.SlotTime10ms);
}

}  // namespace qav
