#include "station/modem/well_formed_frame.h"

#include <gtest/gtest.h>

#include "station/modem/ax25.h"

namespace qav {
namespace {

Bytes withFcs(Bytes body) {
    const uint16_t fcs = crcX25(body);
    body.push_back(static_cast<uint8_t>(fcs & 0xFF));
    body.push_back(static_cast<uint8_t>(fcs >> 8));
    return body;
}

// A frame made by makeAX25, then one byte of its header changed and the FCS
// made to match again, as noise that slips past the FCS would leave it.
Bytes altered(const std::string& path, size_t at, uint8_t value) {
    Bytes f = makeAX25("N0CALL-7", "APRS", path, "info").Value;
    f.resize(f.size() - 2);
    if (at < f.size()) f[at] = value;
    return withFcs(f);
}

TEST(WellFormedFrameTest, AcceptsWhatStationsSendAndRefusesAddressesNoOneCouldType) {
    const std::string eight = "A1,B2,C3,D4,E5,F6,G7,H8";
    struct Case {
        const char* What;
        Bytes Frame;
        bool Accepted;
    } cases[] = {
        {"a plain frame", altered("", 99, 0), true},
        {"8 repeaters, one already repeated", altered(eight, 14 + 7 * 3 + 6, 0xE0 | (3 << 1)), true},
        {"9 repeaters", altered(eight + ",I9", 99, 0), false},
        {"a lower-case letter", altered("", 0, 'a' << 1), false},
        {"a space inside the callsign", altered("", 1, ' ' << 1), false},
        {"a space first", altered("", 0, ' ' << 1), false},
        {"a punctuation mark", altered("", 9, '-' << 1), false},
        {"the low bit of a callsign byte set", altered("", 2, ('P' << 1) | 1), false},
        {"a broken FCS", [] {
             Bytes f = altered("", 99, 0);
             f.back() ^= 1;
             return f;
         }(),
         false},
    };
    for (const Case& c : cases) {
        std::optional<std::string> line = wellFormedFrameLine(c.Frame);
        EXPECT_EQ(line.has_value(), c.Accepted) << c.What;
        if (line) {
            EXPECT_EQ(line, parseAX25(c.Frame)) << c.What;
        }
    }
    // Nine repeaters are within what parseAX25 shows, but no station sends them.
    EXPECT_TRUE(parseAX25(altered(eight + ",I9", 99, 0)).has_value());
}

}  // namespace
}  // namespace qav
