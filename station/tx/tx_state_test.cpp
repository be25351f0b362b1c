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

TEST_F(TXStateTest, OnlyOneHolderOfTheTransmitter) {
    EXPECT_FALSE(txIsBusy());
    EXPECT_TRUE(takeTransmitter());
    EXPECT_TRUE(txIsBusy());
    EXPECT_FALSE(takeTransmitter());
    releaseTransmitter();
    EXPECT_FALSE(txIsBusy());
    EXPECT_TRUE(takeTransmitter());
}

}  // namespace
}  // namespace qav
