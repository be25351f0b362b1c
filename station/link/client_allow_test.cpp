#include "station/link/client_allow.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(ClientAllowList, AdmitsWhatItNamesAndThisComputer) {
    struct Case {
        const char* text;
        uint32_t address;
        bool admitted;
    } cases[] = {
        {"", ip(203, 0, 113, 9), true},
        {" , ", ip(203, 0, 113, 9), true},
        {"192.168.1.20", ip(192, 168, 1, 20), true},
        {"192.168.1.20", ip(192, 168, 1, 21), false},
        {"192.168.1.20", ip(127, 0, 0, 1), true},
        {"192.168.1.20", ip(127, 0, 0, 2), false},
        {" 10.0.0.0/8 , 192.168.1.20 ", ip(10, 200, 3, 4), true},
        {"10.0.0.0/8", ip(11, 0, 0, 0), false},
        // The bits past the prefix do not matter.
        {"192.168.1.77/24", ip(192, 168, 1, 3), true},
        {"192.168.1.77/24", ip(192, 168, 2, 3), false},
        {"0.0.0.0/0", ip(203, 0, 113, 9), true},
        // Nothing valid: this computer alone, never everyone.
        {"everyone", ip(203, 0, 113, 9), false},
        {"everyone", ip(127, 0, 0, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAllowList(c.text).List.admits(c.address), c.admitted);
    }
}

TEST(ClientAllowList, InvalidEntriesAreNamed) {
    for (const char* bad : {"192.168.1", "192.168.1.256", "192.168.1.2.3", "192.168.01.2", "1.2.3.4/33", "1.2.3.4/",
                            "1.2.3.4/-1", "+1.2.3.4", "1.2.3.4 5", "host.example", "::1"}) {
        SCOPED_TRACE(bad);
        ParsedAllowList parsed = parseAllowList(std::string("10.0.0.1,") + bad);
        ASSERT_EQ(parsed.Invalid.size(), 1u);
        EXPECT_EQ(parsed.Invalid[0], "\"" + std::string(bad) +
                                         "\" is not an IPv4 address or prefix (such as 192.168.1.20 or 192.168.1.0/24)");
        EXPECT_EQ(parsed.List.Prefixes.size(), 1u);
    }
}

}  // namespace
}  // namespace qav
