#include "station/tx/tx_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

std::vector<int> wakes;
void recordWake(int refreshMode) { wakes.push_back(refreshMode); }

struct TXStateTest : ::testing::Test {
    void SetUp() override { wakes.clear(); }
    void TearDown() override {
        setTXStatusWake(nullptr);
        setStationClosing(false);
        releaseTransmitter();
        setTXStatus("");
    }
};

TEST_F(TXStateTest, StatusIsStoredBeforeTheWindowExistsAndPostedAfter) {
    setTXStatus("PTT: TEST");
    EXPECT_EQ(txStatus(), "PTT: TEST");
    EXPECT_TRUE(wakes.empty());

    setTXStatusWake(recordWake);
    setTXStatus("PTT: IDLE");
    postTXStatus(1);
    EXPECT_EQ(txStatus(), "PTT: IDLE");
    EXPECT_EQ(wakes, (std::vector<int>{0, 1}));
}

TEST_F(TXStateTest, OnlyOneHolderOfTheTransmitterAndNoneOnceClosing) {
    EXPECT_FALSE(txIsBusy());
    EXPECT_EQ(takeTransmitter(), TransmitterClaim::Taken);
    EXPECT_TRUE(txIsBusy());
    EXPECT_EQ(takeTransmitter(), TransmitterClaim::Busy);
    releaseTransmitter();
    EXPECT_FALSE(txIsBusy());
    EXPECT_EQ(takeTransmitter(), TransmitterClaim::Taken);

    // The holder keeps the transmitter to the end; nobody takes it after.
    setStationClosing(true);
    EXPECT_TRUE(stationClosing());
    EXPECT_TRUE(txIsBusy());
    releaseTransmitter();
    EXPECT_EQ(takeTransmitter(), TransmitterClaim::Closing);
    EXPECT_FALSE(txIsBusy());
    setStationClosing(false);
    EXPECT_EQ(takeTransmitter(), TransmitterClaim::Taken);
}

}  // namespace
}  // namespace qav
