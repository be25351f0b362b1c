#pragma once
// The most recent samples of a stream, up to a fixed capacity, kept in one
// allocation so that appending a block costs only the block itself.

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace qav {

class SampleRing {
public:
    explicit SampleRing(size_t capacity) : buf_(capacity) {}

    size_t size() const { return size_; }
    void clear() { size_ = 0; }

    // Appends the block; the oldest samples beyond the capacity are dropped.
    void append(SampleView block);

    // Forgets all but the newest n samples.
    void keepLast(size_t n) {
        if (size_ > n) size_ = n;
    }

    // The held samples, oldest first.
    std::vector<int16_t> copy() const;
    // The same into out, reusing its storage when it is large enough.
    void copyTo(std::vector<int16_t>& out) const;

private:
    std::vector<int16_t> buf_;
    size_t end_ = 0;  // where the next sample goes
    size_t size_ = 0;
};

}  // namespace qav
