#include "station/modem/ax25.h"

#include <string>

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"

namespace qav {

namespace {

// An optional "+" and then decimal digits only, at most 15. A "-" cannot
// reach here: the SSID is what follows the last one.
bool parseSSID(std::string_view s, int& ssid) {
    Result<int64_t> value = parseInteger(s);
    if (!value.ok() || value.Value < 0 || value.Value > 15) return false;
    ssid = static_cast<int>(value.Value);
    return true;
}

// Upper case is ASCII only: a non-ASCII letter is never a valid callsign
// character, so it is left as it is and refused by this test.
bool isCallChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void append(Bytes& out, const std::array<uint8_t, 7>& field) {
    out.insert(out.end(), field.begin(), field.end());
}

constexpr size_t kAddrLen = 7;
constexpr size_t kMinFrame = 18;
constexpr int kMaxAddresses = 11;
constexpr uint8_t kControlUI = 0x03;
constexpr uint8_t kPidNone = 0xF0;

}  // namespace

Result<ParsedAddr> parseAddr(std::string_view text) {
    std::string s = asciiUpper(trimSpace(text));
    std::string_view call = s;
    int ssid = 0;
    size_t dash = s.rfind('-');
    if (dash != std::string::npos && dash > 0) {
        if (!parseSSID(std::string_view(s).substr(dash + 1), ssid)) {
            return Error::fail("invalid SSID");
        }
        call = std::string_view(s).substr(0, dash);
    }
    if (call.empty() || call.size() > 6) return Error::fail("callsign must be 1-6 characters");
    for (char c : call) {
        if (!isCallChar(c)) return Error::fail("invalid callsign");
    }
    return ParsedAddr{std::string(call), ssid};
}

std::array<uint8_t, 7> encAddr(std::string_view call, int ssid, bool last) {
    std::array<uint8_t, 7> out{};
    for (size_t i = 0; i < 6; ++i) {
        uint8_t c = i < call.size() ? static_cast<uint8_t>(call[i]) : uint8_t{' '};
        out[i] = static_cast<uint8_t>(c << 1);
    }
    out[6] = static_cast<uint8_t>(0x60 | ((ssid & 0x0F) << 1) | (last ? 0x01 : 0x00));
    return out;
}

std::string normalizedPath(std::string_view path) {
    std::string s(trimSpace(asciiUpper(path)));
    if (s == "DIRECT") return std::string();
    return s;
}

Result<Bytes> makeAX25(std::string_view source, std::string_view destination, std::string_view path,
                       std::string_view information) {
    Result<ParsedAddr> src = parseAddr(source);
    if (!src.ok()) return src.Err.prefixed("source: ");
    Result<ParsedAddr> dst = parseAddr(destination);
    if (!dst.ok()) return dst.Err.prefixed("destination: ");

    std::vector<ParsedAddr> repeaters;
    std::string p = normalizedPath(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t comma = p.find(',', start);
        if (comma == std::string::npos) comma = p.size();
        std::string_view piece = trimSpace(std::string_view(p).substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        Result<ParsedAddr> r = parseAddr(piece);
        if (!r.ok()) return r.Err.prefixed("path " + quote(piece) + ": ");
        repeaters.push_back(std::move(r.Value));
    }

    Bytes frame;
    frame.reserve(kAddrLen * (2 + repeaters.size()) + 2 + information.size());
    append(frame, encAddr(dst.Value.Call, dst.Value.SSID, false));
    append(frame, encAddr(src.Value.Call, src.Value.SSID, repeaters.empty()));
    for (size_t i = 0; i < repeaters.size(); ++i) {
        append(frame, encAddr(repeaters[i].Call, repeaters[i].SSID, i + 1 == repeaters.size()));
    }
    frame.push_back(kControlUI);
    frame.push_back(kPidNone);
    frame.insert(frame.end(), information.begin(), information.end());
    return withFCS(frame);
}

DecodedAddress decodeAddress(ByteView bytes) {
    DecodedAddress out;
    if (bytes.size < kAddrLen) return out;
    for (size_t i = 0; i < 6; ++i) {
        char c = static_cast<char>(bytes[i] >> 1);
        if (c != ' ') out.Call.push_back(c);
    }
    out.SSID = (bytes[6] >> 1) & 0x0F;
    out.Last = (bytes[6] & 0x01) != 0;
    return out;
}

bool typedCallsign(ByteView field) {
    if (field.size < 6) return false;
    bool padding = false;
    for (size_t i = 0; i < 6; ++i) {
        if (field[i] & 0x01) return false;
        const char c = static_cast<char>(field[i] >> 1);
        if (c == ' ') {
            if (i == 0) return false;
            padding = true;
        } else if (padding || !isCallChar(c)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> parseAX25(ByteView frame) {
    const size_t n = frame.size;
    if (n < kMinFrame) return std::nullopt;
    uint16_t stored = static_cast<uint16_t>(frame[n - 2] | (frame[n - 1] << 8));
    if (crcX25(ByteView(frame.data, n - 2)) != stored) return std::nullopt;

    std::string dest, src, path;
    size_t i = 0;
    for (int count = 1;; ++count, i += kAddrLen) {
        if (i + kAddrLen > n - 4) return std::nullopt;
        DecodedAddress a = decodeAddress(ByteView(frame.data + i, kAddrLen));
        if (a.Call.empty()) return std::nullopt;
        std::string text = formatAddr(a.Call, a.SSID);
        if (count == 1) {
            dest = std::move(text);
        } else if (count == 2) {
            src = std::move(text);
        } else {
            path += ',';
            path += text;
            if (frame[i + 6] & 0x80) path += '*';
        }
        if (!a.Last) {
            if (count == kMaxAddresses) return std::nullopt;
            continue;
        }
        if (count == 1) return std::nullopt;
        if (frame[i + kAddrLen] != kControlUI || frame[i + kAddrLen + 1] != kPidNone) return std::nullopt;
        break;
    }
    const size_t info = i + kAddrLen + 2;
    std::string line;
    line.reserve(src.size() + dest.size() + path.size() + 3 + (n - 2 - info));
    line += src;
    line += '>';
    line += dest;
    line += path;
    line += ": ";
    line.append(reinterpret_cast<const char*>(frame.data + info), n - 2 - info);
    return line;
}

Bytes withFCS(ByteView body) {
    Bytes out(body.begin(), body.end());
    const uint16_t fcs = crcX25(body);
    out.push_back(static_cast<uint8_t>(fcs & 0xFF));
    out.push_back(static_cast<uint8_t>(fcs >> 8));
    return out;
}

uint16_t crcX25(ByteView bytes) {
    uint16_t reg = 0xFFFF;
    for (uint8_t b : bytes) {
        reg ^= b;
        for (int k = 0; k < 8; ++k) {
            reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0x8408) : static_cast<uint16_t>(reg >> 1);
        }
    }
    return static_cast<uint16_t>(reg ^ 0xFFFF);
}

// Concatenated rather than printed with "%s": a received callsign may hold a
// NUL byte, which must not cut the monitor line short.
std::string formatAddr(std::string_view call, int ssid) {
    std::string out(call);
    if (ssid != 0) {
        out += '-';
        out += std::to_string(ssid);
    }
    return out;
}

}  // namespace qav
