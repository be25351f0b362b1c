#include "station/link/client_lines.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kA = 10u << 24 | 1;  // 10.0.0.1
constexpr uint32_t kB = 10u << 24 | 2;

class ClientLinesTest : public ::testing::Test {
protected:
    // How many of n lines of kind about address are said at t.
    int said(uint32_t address, const std::string& kind, int n, SteadyTime t) {
        int out = 0;
        for (int i = 0; i < n; ++i) out += lines.admit(address, kind, t) ? 1 : 0;
        return out;
    }

    ClientLines lines{ClientLineLimits{3, 60s, 2}};
    const SteadyTime t0 = SteadyTime(1h);
};

TEST_F(ClientLinesTest, EachAddressGetsItsFirstLinesAndOneSummaryPerWindow) {
    EXPECT_EQ(said(kA, "connected", 2, t0), 2);
    EXPECT_EQ(said(kA, "disconnected", 2, t0 + 1s), 1);
    EXPECT_EQ(said(kA, "connected", 1000, t0 + 2s), 0);
    // Another address has lines of its own.
    EXPECT_EQ(said(kB, "refused", 5, t0 + 30s), 3);
    EXPECT_TRUE(lines.takeEnded(t0 + 59s).empty());

    std::vector<HeldLines> ended = lines.takeEnded(t0 + 60s);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(heldLinesText("KISS", ended[0]),
              "KISS clients from 10.0.0.1, not logged one by one within 1m0s: 1 disconnected, 1000 connected");
    EXPECT_TRUE(lines.takeEnded(t0 + 60s).empty());
    // Its next window starts with its next line.
    EXPECT_EQ(said(kA, "connected", 4, t0 + 61s), 3);

    ended = lines.takeEnded(t0 + 90s);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(heldLinesText("AGW", ended[0]), "AGW clients from 10.0.0.2, not logged one by one within 1m0s: 2 refused");
    // A stop says what is held now.
    ended = lines.takeAll();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].From, "10.0.0.1");
    EXPECT_TRUE(lines.takeAll().empty());
}

// Past the table's addresses every other one shares one entry, so a
// thousand addresses cost no more lines than three.
TEST_F(ClientLinesTest, AddressesBeyondTheTableShareOneEntry) {
    int total = 0;
    for (uint32_t i = 0; i < 1000; ++i) total += said(kA + i, "connected", 2, t0);
    EXPECT_EQ(total, 2 + 2 + 3);
    std::vector<HeldLines> ended = lines.takeEnded(t0 + 60s);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].From, "other addresses");
    EXPECT_EQ(ended[0].Counts, (std::vector<std::pair<std::string, size_t>>{{"connected", 2 * 998 - 3}}));
}

}  // namespace
}  // namespace qav
