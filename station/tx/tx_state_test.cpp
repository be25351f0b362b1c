#include "station/tx/tx_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "station/fake_events.h"

namespace qav {
namespace {

TEST(Transmitter, OnlyOneHolderOfTheTransmitterAndNoneOnceClosing) {
    StationClosing closing;
    Transmitter tx(nullptr, &closing);
    EXPECT_FALSE(tx.busy());
    TransmitterClaim first = tx.take();
    EXPECT_EQ(first.answer(), TransmitterClaim::Taken);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(tx.busy());
    TransmitterClaim refused = tx.take();
    EXPECT_EQ(refused.answer(), TransmitterClaim::Busy);
    EXPECT_FALSE(refused.held());
    first.release();
    EXPECT_FALSE(tx.busy());
    TransmitterClaim second = tx.take();
    EXPECT_EQ(second.answer(), TransmitterClaim::Taken);

    // The holder keeps the transmitter to the end; nobody takes it after.
    closing.reach(StationClosing::Stage::Closing);
    EXPECT_TRUE(tx.busy());
    second.release();
    TransmitterClaim late = tx.take();
    EXPECT_EQ(late.answer(), TransmitterClaim::Closing);
    EXPECT_FALSE(late.held());
    EXPECT_FALSE(tx.busy());
    // The operator's request, accepted before closing began, still goes.
    EXPECT_EQ(tx.take(Transmitter::TakeRule::AcceptedBeforeClosing).answer(), TransmitterClaim::Taken);
}

// The claim gives the transmitter back once, whichever way it goes: at
// the end of its scope, when it is replaced, or on the thread it was
// handed to; a claim moved from gives back nothing.
TEST(Transmitter, AClaimGivesTheTransmitterBackOnceWhereverItGoes) {
    FakeEvents told;
    Transmitter tx(&told);
    {
        TransmitterClaim scoped = tx.take();
        ASSERT_TRUE(scoped.held());
    }
    EXPECT_FALSE(tx.busy());

    TransmitterClaim replaced = tx.take();
    TransmitterClaim moved = std::move(replaced);
    EXPECT_FALSE(replaced.held());
    EXPECT_TRUE(moved.held());
    replaced.release();
    EXPECT_TRUE(tx.busy());
    moved = tx.take();  // refused: the old claim still held it while asking
    EXPECT_EQ(moved.answer(), TransmitterClaim::Busy);
    EXPECT_FALSE(tx.busy());

    TransmitterClaim handed = tx.take();
    std::thread worker([claim = std::move(handed)] { EXPECT_TRUE(claim.held()); });
    worker.join();
    EXPECT_FALSE(tx.busy());
    EXPECT_EQ(told.windowNews(), std::vector<WindowNews>(3, WindowNews::TransmitterChanged));
}

TEST(Transmitter, TheStatusIsStoredAndTold) {
    Transmitter quiet;
    quiet.setStatus("PTT: TEST");
    EXPECT_EQ(quiet.status(), "PTT: TEST");

    FakeEvents told;
    Transmitter tx(&told);
    EXPECT_EQ(tx.status(), "");
    tx.setStatus("PTT: IDLE");
    EXPECT_EQ(tx.status(), "PTT: IDLE");
    EXPECT_EQ(told.windowNews(), std::vector<WindowNews>{WindowNews::TransmitStatus});
}

}  // namespace
}  // namespace qav
