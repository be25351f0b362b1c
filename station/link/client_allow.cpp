#include "station/link/client_allow.h"

#include <optional>

#include "common/format.h"
#include "common/trim_space.h"

namespace qav {

namespace {

// Decimal digits only, at most max; no sign, no blanks, no leading zero
// that would make "010" read as something other than ten elsewhere.
std::optional<uint32_t> smallNumber(std::string_view text, uint32_t max) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    if (n > max) return std::nullopt;
    return n;
}

std::optional<uint32_t> dottedQuad(std::string_view text) {
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        std::optional<uint32_t> n = smallNumber(text.substr(0, dot), 255);
        if (!n) return std::nullopt;
        address = address << 8 | *n;
        text = part < 3 ? text.substr(dot + 1) : std::string_view();
    }
    return address;
}

constexpr uint32_t kThisComputer = 127u << 24 | 1;

uint32_t maskOf(int bits) { return bits == 0 ? 0 : ~uint32_t{0} << (32 - bits); }

std::optional<AddressPrefix> prefixOf(std::string_view entry) {
    size_t slash = entry.find('/');
    std::optional<uint32_t> address = dottedQuad(entry.substr(0, slash));
    if (!address) return std::nullopt;
    int bits = 32;
    if (slash != std::string_view::npos) {
        std::optional<uint32_t> n = smallNumber(entry.substr(slash + 1), 32);
        if (!n) return std::nullopt;
        bits = static_cast<int>(*n);
    }
    return AddressPrefix{*address & maskOf(bits), bits};
}

}  // namespace

bool ClientAllowList::admits(uint32_t address) const {
    if (!Set || address == kThisComputer) return true;
    for (const AddressPrefix& p : Prefixes) {
        if ((address & maskOf(p.Bits)) == p.Base) return true;
    }
    return false;
}

ParsedAllowList parseAllowList(std::string_view text) {
    ParsedAllowList out;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view entry = trimSpace(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty()) continue;
        out.List.Set = true;
        if (std::optional<AddressPrefix> p = prefixOf(entry)) {
            out.List.Prefixes.push_back(*p);
        } else {
            out.Invalid.push_back(
                quote(entry) + " is not an IPv4 address or prefix (such as 192.168.1.20 or 192.168.1.0/24)");
        }
    }
    return out;
}

}  // namespace qav
