#pragma once
// Frames for the TCP interfaces' tests: AX.25 without FCS, of any type.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "station/modem/ax25.h"
#include "station/link/agw.h"

namespace qav::tnc_test {

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A UI frame as the station makes it, without its FCS.
inline Bytes uiFrame(std::string_view src, std::string_view dst, std::string_view path, std::string_view info) {
    Result<Bytes> r = makeAX25(src, dst, path, info);
    EXPECT_TRUE(r.ok()) << r.Err.message();
    if (r.Value.size() >= 2) r.Value.resize(r.Value.size() - 2);
    return r.Value;
}

// Destination and source (and repeaters) with the given control byte and
// then tail; command sets the destination's C bit, as a version 2 command.
inline Bytes frameWith(std::string_view src, std::string_view dst, uint8_t control, std::initializer_list<int> tail,
                       bool command = true, std::initializer_list<const char*> via = {}) {
    Bytes f;
    auto add = [&f](std::string_view text, bool last, bool high) {
        ParsedAddr a = parseAddr(text).Value;
        std::array<uint8_t, 7> field = encAddr(a.Call, a.SSID, last);
        if (high) field[6] |= 0x80;
        f.insert(f.end(), field.begin(), field.end());
    };
    add(dst, false, command);
    add(src, via.size() == 0, !command);
    size_t i = 0;
    for (const char* v : via) {
        std::string_view text(v);
        bool repeated = !text.empty() && text.back() == '*';
        if (repeated) text.remove_suffix(1);
        add(text, ++i == via.size(), repeated);
    }
    f.push_back(control);
    for (int b : tail) f.push_back(static_cast<uint8_t>(b));
    return f;
}

// The data of an AGW 'V' send: the count (calls' by default), a 10-byte
// field per digipeater, the information.
inline Bytes agwViaData(std::initializer_list<const char*> calls, std::string_view info, int count = -1) {
    Bytes d = {static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(calls.size()))};
    for (const char* call : calls) {
        Bytes field(kAgwCallBytes, 0);
        std::copy(call, call + std::strlen(call), field.begin());
        d.insert(d.end(), field.begin(), field.end());
    }
    d.insert(d.end(), info.begin(), info.end());
    return d;
}

}  // namespace qav::tnc_test
