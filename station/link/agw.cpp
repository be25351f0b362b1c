#include "station/link/agw.h"

#include <algorithm>

#include "common/format.h"
#include "common/trim_space.h"
#include "station/modem/ax25.h"
#include "station/link/ax25_fields.h"

namespace qav {

namespace {

constexpr size_t kPortAt = 0;
constexpr size_t kKindAt = 4;
constexpr size_t kPIDAt = 6;
constexpr size_t kCallFromAt = 8;
constexpr size_t kCallToAt = 18;
constexpr size_t kDataLenAt = 28;
constexpr size_t kUserAt = 32;

void putLE32(Bytes& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLE32(const Bytes& in, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
}

void putCall(Bytes& out, size_t at, const std::string& call) {
    std::copy_n(call.begin(), std::min(call.size(), kAgwCallBytes), out.begin() + static_cast<std::ptrdiff_t>(at));
}

AgwHeader headerOf(const Bytes& h) {
    AgwHeader header;
    header.Port = h[kPortAt];
    header.DataKind = static_cast<char>(h[kKindAt]);
    header.PID = h[kPIDAt];
    header.CallFrom = agwCallText(h.data() + kCallFromAt);
    header.CallTo = agwCallText(h.data() + kCallToAt);
    header.User = getLE32(h, kUserAt);
    return header;
}

std::string addressText(const FrameAddress& a) { return formatAddr(a.Call, a.SSID); }

// "<I P R1 S2 pid=F0 Len=5 >": the frame type, P for a poll or F for a
// final, the sequence numbers, and the PID and length where there is data.
std::string frameSummary(const AX25Fields& f) {
    std::string s = "<";
    s += frameTypeName(f.Type);
    if (f.Type == FrameType::U) s += format(" ctl=%02X", f.Control);
    if (f.PollFinal) s += f.Command ? " P" : " F";
    if (f.NR >= 0) s += format(" R%d", f.NR);
    if (f.NS >= 0) s += format(" S%d", f.NS);
    if (f.PID) s += format(" pid=%02X", *f.PID);
    if (f.PID || f.Info.size > 0) s += format(" Len=%llu", static_cast<unsigned long long>(f.Info.size));
    return s + " >";
}

char monitorKind(FrameType t, bool sent) {
    if (sent) return 'T';
    if (t == FrameType::UI) return 'U';
    if (t == FrameType::I) return 'I';
    return 'S';
}

}  // namespace

std::string agwCallText(const uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    size_t n = 0;
    while (n < kAgwCallBytes && text[n] != '\0') ++n;
    return std::string(trimSpace(std::string_view(text, n)));
}

Bytes encodeAgw(const AgwHeader& header, ByteView data) {
    Bytes out(kAgwHeaderBytes, 0);
    out[kPortAt] = header.Port;
    out[kKindAt] = static_cast<uint8_t>(header.DataKind);
    out[kPIDAt] = header.PID;
    putCall(out, kCallFromAt, header.CallFrom);
    putCall(out, kCallToAt, header.CallTo);
    putLE32(out, kDataLenAt, static_cast<uint32_t>(data.size));
    putLE32(out, kUserAt, header.User);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Error AgwDecoder::feed(ByteView chunk, std::vector<AgwMessage>& out) {
    if (!fatal_.empty()) return Error::fail(fatal_);
    size_t i = 0;
    while (i < chunk.size) {
        if (!inData_) {
            size_t take = std::min(kAgwHeaderBytes - header_.size(), chunk.size - i);
            header_.insert(header_.end(), chunk.data + i, chunk.data + i + take);
            i += take;
            if (header_.size() < kAgwHeaderBytes) break;
            dataLen_ = getLE32(header_, kDataLenAt);
            if (dataLen_ > kAgwMaxDataLen) {
                fatal_ = format("AGW frame announces %u data bytes, more than the %u a client may send; "
                                "the stream cannot be resynchronised",
                                dataLen_, kAgwMaxDataLen);
                header_.clear();
                return Error::fail(fatal_);
            }
            inData_ = true;
        }
        size_t take = std::min(static_cast<size_t>(dataLen_) - data_.size(), chunk.size - i);
        data_.insert(data_.end(), chunk.data + i, chunk.data + i + take);
        i += take;
        if (data_.size() == dataLen_) {
            out.push_back(AgwMessage{headerOf(header_), std::move(data_)});
            header_.clear();
            data_.clear();
            inData_ = false;
        }
    }
    return Error();
}

std::optional<AgwMessage> agwMonitorMessage(ByteView frame, bool sent, uint8_t port, const std::tm& at) {
    Result<AX25Fields> split = splitAX25(frame);
    if (!split.ok()) return std::nullopt;
    const AX25Fields& f = split.Value;

    std::string text = format(" %d:Fm ", port + 1) + addressText(f.Source) + " To " + addressText(f.Destination);
    for (size_t i = 0; i < f.Via.size(); ++i) {
        text += i == 0 ? " Via " : ",";
        text += addressText(f.Via[i]);
        if (f.Via[i].Repeated) text += '*';
    }
    text += ' ';
    text += frameSummary(f);
    text += format("[%02d:%02d:%02d]\r", at.tm_hour, at.tm_min, at.tm_sec);

    AgwMessage m;
    m.Header.Port = port;
    m.Header.DataKind = monitorKind(f.Type, sent);
    m.Header.PID = f.PID.value_or(0);
    m.Header.CallFrom = addressText(f.Source);
    m.Header.CallTo = addressText(f.Destination);
    m.Data.assign(text.begin(), text.end());
    if (f.PID || f.Info.size > 0) {
        m.Data.insert(m.Data.end(), f.Info.begin(), f.Info.end());
        m.Data.push_back('\r');
    }
    return m;
}

}  // namespace qav
