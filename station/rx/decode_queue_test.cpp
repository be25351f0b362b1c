#include "station/rx/decode_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace qav {
namespace {

TEST(DecodeQueueTest, HoldsOneJobAndDropsWhatIsOfferedWhileItWaits) {
    DecodeQueue q;
    EXPECT_FALSE(q.tryTake().has_value());
    EXPECT_TRUE(q.offer({{1, 2, 3}, true}));
    EXPECT_FALSE(q.offer({{4}, false}));
    rxDecodeJob job = *q.take();
    EXPECT_EQ(job.samples, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(job.carrier);
    EXPECT_FALSE(q.tryTake().has_value());
    EXPECT_TRUE(q.offer({{5}, false}));
    EXPECT_EQ(q.tryTake()->samples, std::vector<int16_t>{5});
}

TEST(DecodeQueueTest, TakeWaitsForTheNextOffer) {
    DecodeQueue q;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(q.take()->samples, std::vector<int16_t>{int16_t(i)});
    });
    for (int i = 1; i <= 3; ++i) {
        // Offers made while a job still waits are dropped; retry until taken.
        while (!q.offer({{int16_t(i)}, false})) std::this_thread::yield();
    }
    worker.join();
    EXPECT_FALSE(q.tryTake().has_value());
}

TEST(DecodeQueueTest, ClosingEndsAWaitingTakeAndRefusesLaterJobs) {
    DecodeQueue q;
    std::optional<rxDecodeJob> taken = rxDecodeJob{};
    std::thread worker([&] { taken = q.take(); });
    q.close();
    worker.join();
    EXPECT_FALSE(taken.has_value());
    EXPECT_FALSE(q.offer({{1}, false}));
    EXPECT_FALSE(q.take().has_value());
}

}  // namespace
}  // namespace qav
