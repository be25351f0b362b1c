/*
 * Checks the queue's promises from both ends: one job at most, blocks in order and ahead of the
 * job, a full ring that counts its losses, and a close that is final. Most tests offer and take on
 * one thread, so what is waiting at each step is known exactly. Two use a worker thread for a take
 * that may have to wait. The helpers unpack a taken work into a plain job or block, which also
 * ends any lease.
 */
#include "station/rx/decode_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qav {
namespace {

using Samples = std::vector<int16_t>;

// A wrong or missing work fails the test but yields an empty job, so the checks after it still run
// instead of std::get throwing.
WindowJob jobOf(std::optional<DecodeWork> work) {
    EXPECT_TRUE(work.has_value());
    EXPECT_TRUE(work && std::holds_alternative<WindowJob>(*work));
    return work && std::holds_alternative<WindowJob>(*work) ? std::get<WindowJob>(std::move(*work)) : WindowJob{};
}

// The block a taken work holds (a copy; the lease ends with the work).
StreamBlock blockOf(std::optional<DecodeWork> work) {
    EXPECT_TRUE(work && std::holds_alternative<BlockLease>(*work));
    if (!work || !std::holds_alternative<BlockLease>(*work)) return {};
    return std::get<BlockLease>(*work).block();
}

Samples filled(int16_t v) { return Samples(DecodeQueue::kBlockSamples, v); }

TEST(DecodeQueueTest, HoldsOneJobAndDropsWhatIsOfferedWhileItWaits) {
    DecodeQueue q;
    EXPECT_FALSE(q.tryTake().has_value());
    EXPECT_TRUE(q.offer({{1, 2, 3}, true}));
    EXPECT_FALSE(q.offer({{4}, false}));
    WindowJob job = jobOf(q.take());
    EXPECT_EQ(job.samples, (Samples{1, 2, 3}));
    EXPECT_TRUE(job.carrier);
    EXPECT_FALSE(q.tryTake().has_value());
    EXPECT_TRUE(q.offer({{5}, false}));
    EXPECT_EQ(jobOf(q.tryTake()).samples, Samples{5});
}

TEST(DecodeQueueTest, TakeWaitsForTheNextOffer) {
    DecodeQueue q;
    std::atomic<bool> jobsTaken{false};
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(jobOf(q.take()).samples, Samples{int16_t(i)});
        jobsTaken = true;
        EXPECT_EQ(blockOf(q.take()).samples, Samples{9});
    });
    for (int i = 1; i <= 3; ++i) {
        // Offers made while a job still waits are dropped; retry until taken.
        while (!q.offer({{int16_t(i)}, false})) std::this_thread::yield();
    }
    while (!jobsTaken) std::this_thread::yield();
    // No notify comes with a block, so a worker already waiting finds this one when its timed wait
    // runs out.
    EXPECT_TRUE(q.offerBlock(Samples{9}, false, false));
    worker.join();
}

TEST(DecodeQueueTest, BlocksComeInOrderBeforeAWaitingJobWithWhatWasOffered) {
    DecodeQueue q;
    EXPECT_TRUE(q.offer({{7}, true}));
    EXPECT_TRUE(q.offerBlock(filled(1), true, true));
    EXPECT_TRUE(q.offerBlock(Samples{2, 3}, false, false));
    StreamBlock first = blockOf(q.take());
    EXPECT_EQ(first.samples, filled(1));
    EXPECT_TRUE(first.carrier);
    EXPECT_TRUE(first.firstOfRun);
    EXPECT_EQ(first.lostBefore, 0u);
    StreamBlock second = blockOf(q.take());
    EXPECT_EQ(second.samples, (Samples{2, 3}));
    EXPECT_FALSE(second.carrier);
    EXPECT_FALSE(second.firstOfRun);
    // The job was offered before both blocks, yet it comes out last.
    EXPECT_EQ(jobOf(q.take()).samples, Samples{7});
    EXPECT_FALSE(q.tryTake().has_value());
}

TEST(DecodeQueueTest, AFullRingDropsBlocksAndTheNextOneSaysHowManyWereLost) {
    DecodeQueue q;
    for (size_t i = 0; i < DecodeQueue::kBlockSlots; ++i) EXPECT_TRUE(q.offerBlock(filled(int16_t(i)), false, false));
    EXPECT_FALSE(q.offerBlock(filled(100), false, false));
    EXPECT_FALSE(q.offerBlock(filled(101), false, false));
    EXPECT_EQ(q.droppedBlocks(), 2u);
    {
        // A block being demodulated keeps its slot: nothing overwrites it.
        std::optional<DecodeWork> leased = q.take();
        ASSERT_TRUE(leased && std::holds_alternative<BlockLease>(*leased));
        // One slot leased and 15 waiting still make 16, so taking a block frees nothing until its
        // lease ends.
        EXPECT_FALSE(q.offerBlock(filled(102), false, false));
        EXPECT_EQ(std::get<BlockLease>(*leased).block().samples, filled(0));
    }
    // The lease ended with the scope above, so head_ is now 1 and this block reuses slot (1 + 0 +
    // 15) % 16 = 0.
    EXPECT_TRUE(q.offerBlock(filled(103), false, false));
    for (size_t i = 1; i < DecodeQueue::kBlockSlots; ++i) {
        StreamBlock b = blockOf(q.take());
        EXPECT_EQ(b.samples, filled(int16_t(i)));
        EXPECT_EQ(b.lostBefore, 0u);
    }
    StreamBlock after = blockOf(q.take());
    EXPECT_EQ(after.samples, filled(103));
    // Blocks 100, 101 and 102 were refused since the last accepted one; the 15 before this were
    // queued before the first loss and report none.
    EXPECT_EQ(after.lostBefore, 3u);
    EXPECT_EQ(q.droppedBlocks(), 3u);
}

TEST(DecodeQueueTest, ClosingEndsAWaitingTakeAndRefusesLaterWork) {
    DecodeQueue q;
    std::atomic<bool> gotWork{true};
    std::thread worker([&] { gotWork = q.take().has_value(); });
    // This may run before or after the worker starts waiting: take checks closed_ under the lock
    // before each wait, so it returns nothing either way.
    q.close();
    worker.join();
    EXPECT_FALSE(gotWork);
    EXPECT_FALSE(q.offer({{1}, false}));
    EXPECT_FALSE(q.offerBlock(Samples{1}, false, false));
    EXPECT_FALSE(q.take().has_value());
    EXPECT_FALSE(q.tryTake().has_value());
}

}  // namespace
}  // namespace qav
