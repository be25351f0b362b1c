#include "station/link/agw_session.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "station/config/local_time.h"
#include "station/modem/ax25.h"
#include "station/link/ax25_fields.h"

namespace qav {

namespace {

constexpr uint8_t kRadioPort = 0;
constexpr const char* kPortList = "1;Port1 QAV 1200 baud AFSK;";
constexpr size_t kMaxDigipeaters = 8;
constexpr size_t kMaxInfoBytes = 256;
constexpr uint8_t kPidNoLayer3 = 0xF0;
constexpr auto kHeardWindow = std::chrono::minutes(2);

// Port capabilities ('g'): 1200 baud, a traffic level the engine does not
// adjust, one frame per transmission and no connections.
constexpr uint8_t kBaud1200 = 0;
constexpr uint8_t kTrafficNotAdjusted = 0xFF;
constexpr uint8_t kMaxFrame = 1;
constexpr uint8_t kConnections = 0;

void appendLE32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t byteOf(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Control bytes and other bytes a client may put in a kind are shown as hex.
std::string kindText(char kind) {
    if (kind > ' ' && kind < 0x7F) return format("'%c'", kind);
    return format("0x%02X", static_cast<uint8_t>(kind));
}

}  // namespace

bool AgwSession::received(ByteView bytes, Bytes& reply, std::string& reason) {
    std::vector<AgwMessage> messages;
    Error err = decoder_.feed(bytes, messages);
    for (const AgwMessage& m : messages) handle(m, reply);
    if (err) {
        reason = err.message();
        return false;
    }
    return true;
}

void AgwSession::handle(const AgwMessage& m, Bytes& reply) {
    const AgwHeader& h = m.Header;
    switch (h.DataKind) {
        case 'R': {
            Bytes data;
            appendLE32(data, kAgwVersionMajor);
            appendLE32(data, kAgwVersionMinor);
            append(reply, encodeAgw(AgwHeader{kRadioPort, 'R'}, data));
            return;
        }
        case 'G': {
            std::string_view ports(kPortList);
            append(reply, encodeAgw(AgwHeader{kRadioPort, 'G'},
                                    ByteView(reinterpret_cast<const uint8_t*>(ports.data()), ports.size())));
            return;
        }
        case 'g': {
            // An AGW client cannot set them: its frames go with the defaults.
            const KissParams p;
            Bytes data = {kBaud1200,          kTrafficNotAdjusted,    byteOf(p.TxDelay10ms),
                          byteOf(p.TxTail10ms), byteOf(p.Persistence), byteOf(p.SlotTime10ms),
                          kMaxFrame,          kConnections};
            appendLE32(data, bytesHeardRecently());
            append(reply, encodeAgw(AgwHeader{h.Port, 'g'}, data));
            return;
        }
        case 'y': {
            Bytes data;
            appendLE32(data, static_cast<uint32_t>(hooks_.Outstanding ? hooks_.Outstanding() : 0));
            append(reply, encodeAgw(AgwHeader{h.Port, 'y'}, data));
            return;
        }
        case 'Y': {
            Bytes data;
            appendLE32(data, 0);
            append(reply, encodeAgw(AgwHeader{h.Port, 'Y', 0, h.CallFrom, h.CallTo}, data));
            return;
        }
        case 'X':
            registerCall(h, reply);
            return;
        case 'x':
            // Registration only ever answered whether the call was valid.
            return;
        case 'm':
            monitoring_ = !monitoring_;
            log(monitoring_ ? "AGW monitoring on" : "AGW monitoring off");
            return;
        case 'k':
            raw_ = !raw_;
            log(raw_ ? "AGW raw frames on" : "AGW raw frames off");
            return;
        case 'M':
        case 'V':
            unproto(m);
            return;
        case 'K':
            rawSend(m);
            return;
        case 'C':
        case 'v':
        case 'c':
            refuseConnect(h, reply);
            return;
        case 'D':
            log(format("AGW data for %s dropped: no connected mode", quote(h.CallTo).c_str()));
            return;
        case 'd':
            log(format("AGW disconnect from %s ignored: no connected mode", quote(h.CallTo).c_str()));
            return;
        default:
            log(format("AGW frame kind %s ignored: not served", kindText(h.DataKind).c_str()));
            return;
    }
}

void AgwSession::registerCall(const AgwHeader& h, Bytes& reply) {
    Result<ParsedAddr> call = parseAddr(h.CallFrom);
    if (!call.ok()) log(format("AGW callsign %s not registered: %s", quote(h.CallFrom).c_str(), call.Err.message().c_str()));
    const uint8_t result = call.ok() ? 1 : 0;
    append(reply, encodeAgw(AgwHeader{h.Port, 'X', 0, h.CallFrom}, ByteView(&result, 1)));
}

// The client gives up on the connection cleanly, as after a connect
// attempt that was never answered.
void AgwSession::refuseConnect(const AgwHeader& h, Bytes& reply) {
    log(format("AGW connect to %s refused: no connected mode", quote(h.CallTo).c_str()));
    std::string text = "*** DISCONNECTED RETRYOUT With " + h.CallTo + "\r";
    append(reply, encodeAgw(AgwHeader{h.Port, 'd', 0, h.CallTo, h.CallFrom},
                            ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

void AgwSession::unproto(const AgwMessage& m) {
    const AgwHeader& h = m.Header;
    auto refuse = [&](const std::string& why) { log("AGW unproto send refused: " + why); };
    if (h.Port != kRadioPort) return refuse(format("no radio port %d", h.Port + 1));

    std::string path;
    size_t infoAt = 0;
    if (h.DataKind == 'V') {
        if (m.Data.empty()) return refuse("no digipeater count");
        const size_t count = m.Data[0];
        if (count > kMaxDigipeaters) return refuse(format("%d digipeaters, more than %d", static_cast<int>(count), static_cast<int>(kMaxDigipeaters)));
        infoAt = 1 + count * kAgwCallBytes;
        if (m.Data.size() < infoAt) return refuse(format("the list of %d digipeaters is cut short", static_cast<int>(count)));
        for (size_t k = 0; k < count; ++k) {
            std::string call = agwCallText(m.Data.data() + 1 + k * kAgwCallBytes);
            if (call.empty()) return refuse(format("digipeater %d is empty", static_cast<int>(k + 1)));
            // A comma would smuggle more repeaters into the path than the count says.
            if (call.find(',') != std::string::npos) {
                return refuse(format("digipeater %d %s is not one callsign", static_cast<int>(k + 1), quote(call).c_str()));
            }
            if (k > 0) path += ',';
            path += call;
        }
        // As the operator's PATH: DIRECT alone is no digipeater, DIRECT
        // among others is a callsign like any other.
        path = normalizedPath(path);
    }
    const size_t infoSize = m.Data.size() - infoAt;
    if (infoSize > kMaxInfoBytes) return refuse(format("%llu information bytes, more than %d", static_cast<unsigned long long>(infoSize), static_cast<int>(kMaxInfoBytes)));
    std::string_view info(reinterpret_cast<const char*>(m.Data.data()) + infoAt, infoSize);

    Result<Bytes> made = makeAX25(h.CallFrom, h.CallTo, path, info);
    if (!made.ok()) return refuse(made.Err.message());
    Bytes frame = std::move(made.Value);
    frame.resize(frame.size() - 2);  // the FCS: the transmitter adds its own
    // A client that leaves the PID at 0 means plain text, as on APRS.
    frame[frame.size() - infoSize - 1] = h.PID != 0 ? h.PID : kPidNoLayer3;
    transmit("unproto", std::move(frame));
}

void AgwSession::rawSend(const AgwMessage& m) {
    auto refuse = [&](const std::string& why) { log("AGW raw send refused: " + why); };
    if (m.Header.Port != kRadioPort) return refuse(format("no radio port %d", m.Header.Port + 1));
    if (m.Data.empty()) return refuse("no data");
    // The leading byte is a KISS type byte: data in its low nibble, the
    // KISS port in its high one, and the station has port 0 alone, as its
    // KISS server does.
    if ((m.Data[0] & 0x0F) != 0) return refuse(format("leading byte 0x%02X is not a data frame", m.Data[0]));
    if (m.Data[0] != 0) {
        return refuse(format("leading byte 0x%02X is for port %d: the station has port 0 only", m.Data[0],
                             m.Data[0] >> 4));
    }
    ByteView frame(m.Data.data() + 1, m.Data.size() - 1);
    if (frame.size > kMaxAX25FrameBytes) {
        return refuse(format("%llu bytes, longer than an AX.25 frame (%d)", static_cast<unsigned long long>(frame.size),
                             static_cast<int>(kMaxAX25FrameBytes)));
    }
    Result<AX25Fields> fields = splitAX25(frame);
    if (!fields.ok()) return refuse("not AX.25: " + fields.Err.message());
    transmit("raw", Bytes(frame.begin(), frame.end()));
}

void AgwSession::transmit(const char* what, Bytes frame) {
    if (!hooks_.Transmit) {
        log(format("AGW %s send refused: the station does not transmit", what));
        return;
    }
    Error err = hooks_.Transmit(std::move(frame));
    if (err && err.message() != refusal_) log(format("AGW %s send failed: %s", what, err.message().c_str()));
    refusal_ = err ? err.message() : std::string();
}

Bytes AgwSession::deliver(const HeardFrame& frame) {
    Bytes out;
    if (!frame.Sent) noteHeard(frame.Frame.size());
    if (monitoring_) {
        std::tm at = localTime(std::chrono::system_clock::to_time_t(clock_.wallNow()));
        std::optional<AgwMessage> m = agwMonitorMessage(frame.Frame, frame.Sent, kRadioPort, at);
        if (m) append(out, encodeAgw(m->Header, m->Data));
    }
    if (raw_ && !frame.Sent) {
        AgwHeader h{kRadioPort, 'K'};
        Result<AX25Fields> fields = splitAX25(frame.Frame);
        if (fields.ok()) {
            h.CallFrom = formatAddr(fields.Value.Source.Call, fields.Value.Source.SSID);
            h.CallTo = formatAddr(fields.Value.Destination.Call, fields.Value.Destination.SSID);
        }
        Bytes data;
        data.reserve(1 + frame.Frame.size());
        data.push_back(0x00);  // KISS-style type byte: port 0, data
        data.insert(data.end(), frame.Frame.begin(), frame.Frame.end());
        append(out, encodeAgw(h, data));
    }
    return out;
}

void AgwSession::noteHeard(size_t bytes) {
    const SteadyTime now = clock_.now();
    forgetHeardBefore(now - kHeardWindow);
    heard_.emplace_back(now, bytes);
}

uint32_t AgwSession::bytesHeardRecently() {
    forgetHeardBefore(clock_.now() - kHeardWindow);
    size_t total = 0;
    for (const auto& entry : heard_) total += entry.second;
    return static_cast<uint32_t>(total);
}

void AgwSession::forgetHeardBefore(SteadyTime start) {
    while (!heard_.empty() && heard_.front().first < start) heard_.pop_front();
}

void AgwSession::log(const std::string& message) const {
    if (hooks_.Log) hooks_.Log(message);
}

}  // namespace qav
