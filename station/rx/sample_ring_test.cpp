/*
 * Checks the ring against a plain vector that keeps every sample, comparing the newest ten after
 * each block.
 */
#include "station/rx/sample_ring.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qav {
namespace {

TEST(SampleRingTest, HoldsTheNewestSamplesInOrderAcrossWrapsAndOversizedBlocks) {
    SampleRing ring(10);
    std::vector<int16_t> all;
    int16_t next = 0;
    // The third block wraps at 12 samples; 0, 10 and 23 cover an empty block, one of exactly the
    // capacity and one beyond it.
    for (size_t n : {3, 4, 5, 0, 9, 10, 23, 1, 7}) {
        std::vector<int16_t> block(n);
        std::iota(block.begin(), block.end(), next);
        next = static_cast<int16_t>(next + n);
        ring.append(block);
        all.insert(all.end(), block.begin(), block.end());
        size_t keep = std::min<size_t>(10, all.size());
        EXPECT_EQ(ring.copy(), std::vector<int16_t>(all.end() - keep, all.end())) << "after a block of " << n;
    }
    ring.keepLast(4);
    EXPECT_EQ(ring.copy(), std::vector<int16_t>(all.end() - 4, all.end()));
    // The write position is 9 here, so these two land in slots 9 and 0: appending after keepLast
    // must still wrap correctly.
    ring.append(std::vector<int16_t>{-1, -2});
    EXPECT_EQ(ring.copy(), (std::vector<int16_t>{all[all.size() - 4], all[all.size() - 3], all[all.size() - 2],
                                                 all.back(), -1, -2}));
    ring.clear();
    EXPECT_TRUE(ring.copy().empty());
}

}  // namespace
}  // namespace qav
