#pragma once
// Work from the capture thread to the decode worker, offered without ever
// waiting: decode jobs for decodeBell202, at most one waiting (a slow
// decoder sheds load instead of delaying capture), and every captured
// block, in order, for the streaming demodulator, in a fixed ring of slots
// so that offering one costs a copy and no allocation. A job wakes the
// worker; a block does not (waking a thread costs the capture thread many
// times the copy, most of all under Wine): the worker looks for blocks at
// least every 100 ms.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "common/bytes.h"

namespace qav {

// The decode window as it stood when a job was cut, for the windowed
// clock-search decoder (decodeBell202).
struct WindowJob {
    std::vector<int16_t> samples;  // a copy of the decode window, 48 kHz mono, up to 144000
    bool carrier = false;          // level carrier of the block that completed the window
};

// One capture block, for the streaming demodulator, which carries on from
// the block before.
struct StreamBlock {
    std::vector<int16_t> samples;  // one capture block, 48 kHz mono
    bool carrier = false;          // its level carrier
    // The block does not follow on from the one taken before it: it begins
    // a receive run, or blocks were dropped in between (lostBefore of them).
    bool firstOfRun = false;
    uint64_t lostBefore = 0;
};

class DecodeQueue;

// A block handed to the worker. Its slot stays taken, so the capture
// thread cannot write into it, until the lease ends; leases end in the
// order they were taken, and before their queue does.
class BlockLease {
public:
    BlockLease(BlockLease&& other) noexcept : queue_(other.queue_), block_(other.block_) { other.queue_ = nullptr; }
    BlockLease& operator=(BlockLease&&) = delete;
    BlockLease(const BlockLease&) = delete;
    BlockLease& operator=(const BlockLease&) = delete;
    ~BlockLease();

    const StreamBlock& block() const { return *block_; }

private:
    friend class DecodeQueue;
    BlockLease(DecodeQueue* queue, const StreamBlock* block) : queue_(queue), block_(block) {}

    DecodeQueue* queue_;
    const StreamBlock* block_;
};

using DecodeWork = std::variant<WindowJob, BlockLease>;

class DecodeQueue {
public:
    // Blocks that may wait: 16 capture blocks are 1.4 s of audio.
    static constexpr size_t kBlockSlots = 16;
    // Samples a slot holds without allocating: one capture block.
    static constexpr size_t kBlockSamples = 4096;
    // How long waiting blocks may go unseen by a waiting worker.
    static constexpr auto kBlockPoll = std::chrono::milliseconds(100);

    DecodeQueue();

    // Never waits: false, and the job is dropped, when one is already waiting.
    bool offer(WindowJob job);

    // Never waits: copies the block into a free slot, or drops it (false)
    // when every slot is taken; the next block offered then says how many
    // were lost before it. firstOfRun: the block begins a receive run.
    bool offerBlock(SampleView samples, bool carrier, bool firstOfRun);

    // The next work, blocks first and in the order offered; waits while
    // there is none (for a block, up to kBlockPoll after it was offered);
    // nothing once the queue is closed.
    std::optional<DecodeWork> take();

    // The same without waiting.
    std::optional<DecodeWork> tryTake();

    // Ends the worker's wait for good: waiting work is dropped and later
    // offers are refused.
    void close();

    // Blocks dropped for want of a free slot since the queue was made.
    uint64_t droppedBlocks() const;

private:
    friend class BlockLease;

    std::optional<DecodeWork> nextLocked();
    void release();

    mutable std::mutex mu_;  // guards everything below
    std::condition_variable ready_;
    std::optional<WindowJob> job_;
    std::array<StreamBlock, kBlockSlots> slots_;
    size_t head_ = 0;     // oldest slot taken (leased or waiting)
    size_t leased_ = 0;   // slots from head_ on held by a lease
    size_t waiting_ = 0;  // slots after those, waiting to be taken
    uint64_t lost_ = 0;   // dropped since the last block that was offered
    uint64_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace qav
