/*
 * Exercises the process-wide update queue behind postRX and takeRXUpdates, together with the
 * wake-up hook that announces new entries. Since queue and hook outlive a test, the fixture
 * empties the one and resets the other around each case.
 */
#include "station/rx/rx_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qav {
namespace {

std::atomic<int> wakeUps{0};
void countWakeUp() { ++wakeUps; }

class RXUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        takeRXUpdates();
        wakeUps = 0;
    }
    void TearDown() override {
        // Without a hook, posts only queue up; the first test relies on starting in that state.
        setRXWakeUp(nullptr);
        takeRXUpdates();
    }
};

TEST_F(RXUpdateTest, UpdatesAccumulateUntilTheWindowExistsAndAreTakenWholeInOrder) {
    postRX({false, "--", {}, {}, "RX RUNNING"});
    postRX({true, "OK", {"N0CALL>APRS: one", "N0CALL>APRS: two"}, {}, "RX RUNNING"});
    EXPECT_EQ(wakeUps, 0);

    setRXWakeUp(&countWakeUp);
    postRX({false, "", {}, {"DIGI RX: N0CALL>APRS: one"}, ""});
    // One, not three: setting the hook does not make up for the two updates already waiting.
    EXPECT_EQ(wakeUps, 1);

    std::vector<RXUpdate> taken = takeRXUpdates();
    std::vector<RXUpdate> expected = {
        {false, "--", {}, {}, "RX RUNNING"},
        {true, "OK", {"N0CALL>APRS: one", "N0CALL>APRS: two"}, {}, "RX RUNNING"},
        {false, "", {}, {"DIGI RX: N0CALL>APRS: one"}, ""},
    };
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(takeRXUpdates().empty());
}

TEST_F(RXUpdateTest, EachPosterKeepsItsOwnOrderAndNothingIsLost) {
    setRXWakeUp(&countWakeUp);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) postRX({false, "", {}, {std::to_string(t) + ":" + std::to_string(i)}, ""});
        });
    }
    std::vector<RXUpdate> all;
    // Takes run while the posters are still posting, so a batch may end anywhere; a lost update
    // would keep this loop from ending.
    while (all.size() < size_t(kThreads * kEach)) {
        std::vector<RXUpdate> some = takeRXUpdates();
        all.insert(all.end(), some.begin(), some.end());
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(takeRXUpdates().empty());
    EXPECT_EQ(wakeUps, kThreads * kEach);
    // Posters may interleave, but each one's numbers must rise without gaps: "2:17" is accepted
    // only when next[2] is 17.
    std::vector<int> next(kThreads, 0);
    for (const RXUpdate& u : all) {
        const std::string& m = u.Monitor.at(0);
        int t = std::stoi(m.substr(0, m.find(':')));
        EXPECT_EQ(std::stoi(m.substr(m.find(':') + 1)), next[t]++);
    }
}

}  // namespace
}  // namespace qav
