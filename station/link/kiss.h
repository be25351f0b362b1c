#pragma once
// The KISS framing a host program and a TNC exchange: frames between FEND
// bytes, FEND and FESC inside a frame escaped, a type byte in front whose
// high nibble is the radio port and whose low nibble says data or which
// channel parameter follows. Also the p-persistence rule those parameters
// drive. Pure code, no sockets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "station/link/ax25_fields.h"

namespace qav {

constexpr uint8_t kFend = 0xC0;
constexpr uint8_t kFesc = 0xDB;
constexpr uint8_t kTfend = 0xDC;
constexpr uint8_t kTfesc = 0xDD;

// The unescaped contents of the longest frame a client may send: the type
// byte and the longest AX.25 frame. The decoder keeps no more than this.
constexpr size_t kMaxKissFrameBytes = 1 + kMaxAX25FrameBytes;

// A data frame for port: ax25 is an AX.25 frame without FCS.
Bytes kissDataFrame(ByteView ax25, uint8_t port = 0);

enum class KissKind {
    Data,         // data: the AX.25 frame without FCS
    TxDelay,      // data: the value byte first (then anything the client added)
    Persistence,
    SlotTime,
    TxTail,
    FullDuplex,
    SetHardware,  // data: what followed the type byte
    Return,       // type byte 0xFF: leave KISS mode
    Oversize,     // a frame longer than kMaxKissFrameBytes, dropped
    BadEscape,    // FESC followed by neither TFEND nor TFESC; the frame dropped
    Unknown,      // data: the whole frame from the type byte on
};

struct KissMessage {
    KissKind Kind = KissKind::Unknown;
    uint8_t Port = 0;
    Bytes Data;
};

// Splits a client's byte stream into messages, one for each frame between
// FENDs, whatever the chunks it arrives in. Bytes before the first FEND and
// empty frames are ignored. A frame that grows past kMaxKissFrameBytes is
// reported once, as it grows past, and the rest of it up to the next FEND
// is skipped, so a client that never sends a FEND costs no memory; a bad
// escape is reported and its frame likewise skipped. The next FEND always
// starts afresh: the stream resynchronises by itself.
class KissDecoder {
public:
    void feed(ByteView chunk, std::vector<KissMessage>& out);

private:
    enum class State { Hunting, InFrame, Escaped, Skipping };

    void add(uint8_t b, std::vector<KissMessage>& out);
    void problem(KissKind kind, std::vector<KissMessage>& out);

    State state_ = State::Hunting;
    Bytes frame_;
};

// The channel parameters a client may set, in the units KISS sends them:
// times in 10 ms steps, persistence as P = p * 256 - 1.
struct KissParams {
    int TxDelay10ms = 50;
    int Persistence = 63;
    int SlotTime10ms = 10;
    int TxTail10ms = 0;
    bool FullDuplex = false;
};

// Applies a parameter command (TxDelay, Persistence, SlotTime, TxTail,
// FullDuplex); true when message was one.
bool applyKissCommand(KissParams& params, const KissMessage& message);

// A uniformly distributed byte, 0 to 255.
using RandomByte = std::function<uint8_t()>;

enum class ChannelAccess {
    Transmit,   // key up now
    WaitSlot,   // wait one slot time, then ask again
    WaitClear,  // the channel is busy: ask again once it is clear
};

// p-persistence, asked each time the transmitter has a frame waiting: while
// the channel is busy, wait until it is clear; when it is clear, draw R from
// 0 to 255 and transmit if R <= persistence, otherwise wait one slot time and
// ask again. A full-duplex channel transmits at once. The random source is
// injected so that a test can script the draws.
class PersistenceGate {
public:
    explicit PersistenceGate(RandomByte random) : random_(std::move(random)) {}

    ChannelAccess decide(bool channelBusy, const KissParams& params);

private:
    RandomByte random_;
};

// The wait WaitSlot asks for.
std::chrono::milliseconds slotDuration(const KissParams& params);

}  // namespace qav
