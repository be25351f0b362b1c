#include "station/modem/well_formed_frame.h"

#include "station/modem/ax25.h"

namespace qav {

namespace {

constexpr size_t kAddrLen = 7;
constexpr int kMaxAddresses = 10;  // destination, source and 8 repeaters

bool typedCallsign(const uint8_t* field) {
    bool padding = false;
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t b = field[i];
        if (b & 1) return false;
        const char c = static_cast<char>(b >> 1);
        if (c == ' ') {
            if (i == 0) return false;
            padding = true;
        } else if (padding || !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> wellFormedFrameLine(ByteView frame) {
    std::optional<std::string> line = parseAX25(frame);
    if (!line) return std::nullopt;
    // parseAX25 has walked the addresses: each is whole and one carries the
    // extension bit.
    for (int count = 1;; ++count) {
        const uint8_t* field = frame.data + (count - 1) * kAddrLen;
        if (count > kMaxAddresses || !typedCallsign(field)) return std::nullopt;
        if (field[6] & 1) break;
    }
    return line;
}

}  // namespace qav
