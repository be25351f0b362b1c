#pragma once
// Decode jobs from the capture thread to the decode worker. The queue holds
// one job: a slow decoder sheds load instead of delaying capture.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qav {

struct rxDecodeJob {
    std::vector<int16_t> samples;  // a copy of the decode window, 48 kHz mono, up to 144000
    bool carrier = false;          // level carrier of the block that completed the window
};

class DecodeQueue {
public:
    // Never waits: false, and the job is dropped, when one is already waiting.
    bool offer(rxDecodeJob job);

    // Waits while the queue is empty; nothing once the queue is closed.
    std::optional<rxDecodeJob> take();

    // Ends the worker's wait for good: a waiting job is dropped and later
    // offers are refused.
    void close();

    // The waiting job, if any, without waiting.
    std::optional<rxDecodeJob> tryTake();

private:
    std::mutex mu_;
    std::condition_variable ready_;
    std::optional<rxDecodeJob> job_;
    bool closed_ = false;
};

// The program's queue, between the one receive engine and the one worker;
// never destroyed, since the engine may still offer while the process exits.
DecodeQueue& decodeQueue();

}  // namespace qav
