/*
 * Runs real threads through WorkerThreads and holds them at known points with a StopSignal, so
 * that each check meets a thread in a known state.
 */
#include "common/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/clock.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThreadsTest, WaitingGivesUpOnAStuckThreadPumpingMeanwhileAndFindsItOnceItEnds) {
    WorkerThreads workers;
    StopSignal release;
    std::atomic<int> finished{0};
    workers.start([&] { finished++; });
    workers.start([&] {
        release.waitFor(std::chrono::hours(1));
        finished++;
    });
    int pumps = 0;
    EXPECT_FALSE(workers.waitAll(50ms, [&] { ++pumps; }));
    // The wait goes in slices of 10 ms, so 50 ms allow about five pumps; one is enough here, since
    // scheduling may stretch a slice.
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(workers.running(), 1u);
    EXPECT_EQ(finished.load(), 1);

    release.give();
    EXPECT_TRUE(workers.waitAll(std::chrono::minutes(1)));
    EXPECT_EQ(workers.running(), 0u);
    EXPECT_EQ(finished.load(), 2);
    // The empty list is tested before the deadline, so even a zero limit reports success.
    EXPECT_TRUE(workers.waitAll(0ms));
}

TEST(WorkerThreadsTest, GoingAwayWaitsForEveryThread) {
    std::atomic<bool> done{false};
    StopSignal started;
    {
        WorkerThreads workers;
        workers.start([&] {
            started.give();
            std::this_thread::sleep_for(20ms);
            done = true;
        });
        // Makes sure the body is running, so that the destructor meets a live thread and must join
        // it.
        started.waitFor(std::chrono::minutes(1));
    }
    EXPECT_TRUE(done.load());
}

// What a body owns goes with it: by the time the thread counts as
// finished, it has been given up on that thread.
TEST(WorkerThreadsTest, WhatABodyOwnsIsGivenUpOnItsThreadBeforeItCountsAsFinished) {
    struct Owned {
        std::atomic<std::thread::id>* releasedOn;
        explicit Owned(std::atomic<std::thread::id>* r) : releasedOn(r) {}
        // The source is silenced, so the husks left by the moves through start() report nothing;
        // the last holder alone records the thread it dies on.
        Owned(Owned&& o) noexcept : releasedOn(o.releasedOn) { o.releasedOn = nullptr; }
        Owned(const Owned&) = delete;
        ~Owned() {
            if (releasedOn) releasedOn->store(std::this_thread::get_id());
        }
    };
    std::atomic<std::thread::id> releasedOn{};
    std::atomic<std::thread::id> ranOn{};
    WorkerThreads workers;
    workers.start([owned = Owned(&releasedOn), &ranOn] { ranOn = std::this_thread::get_id(); });
    ASSERT_TRUE(workers.waitAll(std::chrono::minutes(1)));
    EXPECT_NE(ranOn.load(), std::thread::id());
    EXPECT_EQ(releasedOn.load(), ranOn.load());
}

}  // namespace
}  // namespace qav
