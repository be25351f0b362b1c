#pragma once
// Frames of every kind for tests, where makeAX25 makes UI frames only: the
// address field as a station writes it, then any control byte and what
// follows it, then the FCS.

#include <string>
#include <string_view>

#include "common/bytes.h"
#include "station/modem/ax25.h"

namespace qav::testing {

// Which way the two C bits point (AX.25 2.x), or both clear (version 1).
enum class Role { Command, Response, Version1 };

// path: comma-separated repeaters, "*" after one that has repeated the
// frame. Callsigns are written as given, so a test can give one no station
// could type (lower case, say).
inline Bytes frameWith(std::string_view dest, std::string_view src, std::string_view path, Role role,
                       const Bytes& afterAddresses) {
    Bytes out;
    auto add = [&](std::string_view text, bool last, uint8_t high) {
        int ssid = 0;
        const size_t dash = text.rfind('-');
        if (dash != std::string_view::npos) {
            ssid = std::stoi(std::string(text.substr(dash + 1)));
            text = text.substr(0, dash);
        }
        auto field = encAddr(text, ssid, last);
        field[6] |= high;
        out.insert(out.end(), field.begin(), field.end());
    };
    add(dest, false, role == Role::Command ? 0x80 : 0);
    add(src, path.empty(), role == Role::Response ? 0x80 : 0);
    while (!path.empty()) {
        const size_t comma = path.find(',');
        std::string_view hop = path.substr(0, comma);
        path = comma == std::string_view::npos ? std::string_view() : path.substr(comma + 1);
        const bool repeated = !hop.empty() && hop.back() == '*';
        if (repeated) hop.remove_suffix(1);
        add(hop, path.empty(), repeated ? 0x80 : 0);
    }
    out.insert(out.end(), afterAddresses.begin(), afterAddresses.end());
    return withFCS(out);
}

// A control byte, a PID and information bytes, for frameWith.
inline Bytes withInfo(uint8_t control, uint8_t pid, std::string_view info) {
    Bytes out;
    out.reserve(2 + info.size());
    out.push_back(control);
    out.push_back(pid);
    for (char c : info) out.push_back(static_cast<uint8_t>(c));
    return out;
}

}  // namespace qav::testing
