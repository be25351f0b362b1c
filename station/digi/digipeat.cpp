/*
 * Decides whether a received AX.25 frame is repeated and builds the frame to send.
 * transformDigipeat checks the settings, the frame and its addresses, lets rewritePath edit the
 * first hop not yet repeated, then adds a new FCS and decodes the outcome for its monitor line. A
 * refusal at any step gives a default result with Ok false. The fingerprint leaves the path out,
 * so copies that came by different routes share one digest. No state is kept between calls.
 */
#include "station/digi/digipeat.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/trim_space.h"
#include "station/config/choices.h"
#include "station/modem/ax25.h"

namespace qav {

namespace {

constexpr size_t kAddrLen = 7;
constexpr size_t kSSIDByte = 6;
// Two 7-byte addresses plus the 4-byte trailer: 14 + 4 = 18.
constexpr size_t kMinFrame = 18;
constexpr size_t kFCSLen = 2;
// Control, PID and FCS must still fit behind every address field.
constexpr size_t kTrailerLen = 4;
// The digipeater's own walk stops one address short of the receiver's 11.
constexpr size_t kMaxAddresses = 10;
constexpr uint8_t kRepeatedBit = 0x80;
// Clears bit 7 (command or H) and bit 0 (extension) but keeps the SSID. The source field carries
// the extension bit when there is no path behind it, so leaving bit 0 in would split copies of one
// packet.
constexpr uint8_t kFingerprintMask = 0x7E;
// Keeps H (0x80), the reserved bits (0x60) and the extension bit (0x01); the four SSID bits, 0x1E,
// make room for the new count.
constexpr uint8_t kKeepHReservedExtension = 0xE1;

void appendField(Bytes& out, const std::array<uint8_t, 7>& field) { out.insert(out.end(), field.begin(), field.end()); }

void appendRange(Bytes& out, ByteView frame, size_t from, size_t to) {
    out.insert(out.end(), frame.data + from, frame.data + to);
}

// Whether the alias at the next hop is one this mode repeats.
bool aliasAccepted(const ax25AddrPos& hop, const Config& cfg) {
    std::optional<int> n = parseWideAlias(hop.call);
    // The SSID is the number of hops still wanted and may not exceed n: WIDE1-2 is refused, and so
    // is an alias whose count is 0.
    if (!n || hop.ssid <= 0 || *n < hop.ssid) return false;
    const DigiModeKind mode = digiModeOf(cfg.DigiMode);
    if (mode == DigiModeKind::FillIn) return *n == 1 && hop.ssid == 1;
    // With DigiMaxHops at 1, WIDE2-1 is repeated but WIDE2-2 is not.
    if (mode == DigiModeKind::NewN) return *n <= 2 && hop.ssid <= cfg.DigiMaxHops;
    return false;
}

// The rewritten frame without its FCS, or nothing when the frame is not
// repeated.
std::optional<Bytes> rewritePath(ByteView frame, const AddressWalk& walk, const ParsedAddr& own, const Config& cfg) {
    // Index 0 is the destination and 1 the source. The first hop without its H bit decides alone;
    // an alias behind an unknown hop is not considered.
    const ax25AddrPos* hop = nullptr;
    for (size_t i = 2; i < walk.Addresses.size(); ++i) {
        if (!walk.Addresses[i].repeated) {
            hop = &walk.Addresses[i];
            break;
        }
    }
    if (hop == nullptr) return std::nullopt;
    const size_t body = frame.size - kFCSLen;

    // Compared ahead of the alias rules, so a path that names this station is honoured even when
    // the mode is not a recognised one.
    if (hop->call == own.Call && hop->ssid == own.SSID) {
        Bytes out(frame.data, frame.data + body);
        out[hop->offset + kSSIDByte] |= kRepeatedBit;
        return out;
    }
    if (!aliasAccepted(*hop, cfg)) return std::nullopt;

    // The alias is used up, so the own call takes its field and inherits its extension bit: a
    // field that ended the path still ends it. The length stays the same, which is why ten
    // addresses are no obstacle here.
    if (hop->ssid == 1) {
        Bytes out(frame.data, frame.data + body);
        std::array<uint8_t, 7> mine = encAddr(own.Call, own.SSID, hop->last);
        mine[kSSIDByte] |= kRepeatedBit;
        std::copy(mine.begin(), mine.end(), out.begin() + static_cast<std::ptrdiff_t>(hop->offset));
        return out;
    }

    // From here the own call is inserted before the alias. An eleventh address would be more than
    // the walk accepts.
    if (walk.Addresses.size() >= kMaxAddresses) return std::nullopt;
    Bytes out;
    out.reserve(body + kAddrLen);
    appendRange(out, frame, 0, hop->offset);
    std::array<uint8_t, 7> trace = encAddr(own.Call, own.SSID, false);
    trace[kSSIDByte] |= kRepeatedBit;
    appendField(out, trace);
    appendRange(out, frame, hop->offset, hop->offset + kAddrLen);
    uint8_t& hopSSID = out.back();
    // WIDE2-2 as the last field: 0x65 & 0xE1 is 0x61, and 1 << 1 added gives 0x63, SSID 1 with the
    // other bits untouched.
    hopSSID = static_cast<uint8_t>((hopSSID & kKeepHReservedExtension) | ((hop->ssid - 1) << 1));
    appendRange(out, frame, hop->offset + kAddrLen, body);
    return out;
}

}  // namespace

AddressWalk ax25AddressPositions(ByteView frame) {
    AddressWalk walk;
    // Also keeps the unsigned subtraction below from wrapping on a very short frame.
    if (frame.size < kMinFrame) return walk;
    for (size_t offset = 0; walk.Addresses.size() < kMaxAddresses; offset += kAddrLen) {
        // In an 18-byte frame the second address ends at 14, just at the limit; a third would end
        // at 21, so the walk is refused.
        if (offset + kAddrLen > frame.size - kTrailerLen) return AddressWalk();
        DecodedAddress decoded = decodeAddress(ByteView(frame.data + offset, kAddrLen));
        if (decoded.Call.empty()) return AddressWalk();
        ax25AddrPos pos;
        pos.offset = offset;
        pos.call = decoded.Call;
        pos.ssid = decoded.SSID;
        pos.last = decoded.Last;
        // The field is not pushed yet, so the size is its index. In fields 0 and 1 this bit is the
        // command bit, not a repeat mark.
        pos.repeated = walk.Addresses.size() >= 2 && (frame[offset + kSSIDByte] & kRepeatedBit) != 0;
        walk.Addresses.push_back(std::move(pos));
        if (decoded.Last) {
            if (walk.Addresses.size() < 2) return AddressWalk();
            walk.ControlOffset = offset + kAddrLen;
            walk.Ok = true;
            return walk;
        }
    }
    // Ten fields were read and none had the extension bit.
    return AddressWalk();
}

std::optional<int> parseWideAlias(std::string_view call) {
    std::string_view text = trimSpace(call);
    // The SSID must already be split off: "WIDE1-1" has seven characters and is no alias here.
    if (text.size() != 5 || !equalIgnoringAsciiCase(text.substr(0, 4), "WIDE")) return std::nullopt;
    if (text[4] < '1' || text[4] > '7') return std::nullopt;
    return text[4] - '0';
}

Fingerprint digiFingerprint(ByteView frame) {
    AddressWalk walk = ax25AddressPositions(frame);
    if (!walk.Ok || walk.Addresses.size() < 2 || walk.ControlOffset >= frame.size - kFCSLen) return Fingerprint();
    Bytes key;
    key.reserve(2 * kAddrLen + frame.size);
    for (size_t field = 0; field < 2; ++field) {
        size_t start = field * kAddrLen;
        appendRange(key, frame, start, start + kAddrLen);
        key.back() &= kFingerprintMask;
    }
    // Runs from the control byte up to the FCS, which is left out because it covers the path and
    // so differs between copies.
    appendRange(key, frame, walk.ControlOffset, frame.size - kFCSLen);
    Fingerprint fp;
    fp.Ok = true;
    fp.Digest = sha256(key.data(), key.size());
    return fp;
}

DigipeatResult transformDigipeat(ByteView frame, const Config& cfg) {
    if (digiModeOf(cfg.DigiMode) == DigiModeKind::Off) return DigipeatResult();
    if (keyingOf(cfg.Keying) == KeyingKind::ReceiveOnly) return DigipeatResult();
    if (!parseAX25(frame)) return DigipeatResult();
    AddressWalk walk = ax25AddressPositions(frame);
    if (!walk.Ok || walk.Addresses.size() < 3) return DigipeatResult();
    Result<ParsedAddr> own = parseAddr(cfg.DigiCall);
    if (!own.ok()) return DigipeatResult();

    std::optional<Bytes> body = rewritePath(frame, walk, own.Value, cfg);
    if (!body) return DigipeatResult();
    Bytes repeated = withFCS(*body);
    // Decoding again gives the monitor line of the frame as sent, and drops a rewrite that does
    // not decode.
    std::optional<std::string> text = parseAX25(repeated);
    if (!text) return DigipeatResult();
    Fingerprint fp = digiFingerprint(frame);
    if (!fp.Ok) return DigipeatResult();

    DigipeatResult result;
    result.Frame = std::move(repeated);
    result.Text = std::move(*text);
    result.Fingerprint = fp.Digest;
    result.Ok = true;
    return result;
}

// Runs three known paths through the real transform and returns the first mismatch as an error, or
// an empty Error when they agree.
Error validateDigipeaterCore() {
    Config cfg = defaultConfig();
    cfg.Keying = keyingName(KeyingKind::VOX);
    cfg.DigiMode = digiModeName(DigiModeKind::NewN);
    cfg.DigiCall = "N0TST-1";
    cfg.DigiMaxHops = 2;

    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"WIDE1-1", "K1ABC>APRS,N0TST-1*: test"},
        {"WIDE2-2", "K1ABC>APRS,N0TST-1*,WIDE2-1: test"},
        {"WIDE2-1", "K1ABC>APRS,N0TST-1*: test"},
    };
    Sha256Digest fingerprints[3]{};
    for (size_t i = 0; i < 3; ++i) {
        Result<Bytes> frame = makeAX25("K1ABC", "APRS", cases[i].path, "test");
        if (!frame.ok()) return frame.Err;
        DigipeatResult r = transformDigipeat(frame.Value, cfg);
        if (!r.Ok || r.Text != cases[i].expected)
            return Error::fail(format("%s transform mismatch: %s", cases[i].path, quote(r.Text).c_str()));
        fingerprints[i] = r.Fingerprint;
    }
    // Copies of one packet heard via different paths must count as duplicates.
    if (fingerprints[0] != fingerprints[2]) return Error::fail("duplicate fingerprint changed with path");
    return Error();
}

}  // namespace qav
