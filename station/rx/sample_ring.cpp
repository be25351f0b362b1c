/*
 * Stores blocks in a fixed circular buffer and reads them back oldest first. Only the write
 * position and the count are kept; the oldest sample's place is worked out from them.
 */
#include "station/rx/sample_ring.h"

#include <algorithm>

namespace qav {

void SampleRing::append(SampleView block) {
    const size_t cap = buf_.size();
    if (cap == 0) return;
    const int16_t* data = block.data;
    size_t n = block.size;
    // Of an oversized block only the last cap samples can survive, so one wrap is always enough
    // below.
    if (n > cap) {
        data += n - cap;
        n = cap;
    }
    size_t first = std::min(n, cap - end_);
    std::copy(data, data + first, buf_.begin() + static_cast<ptrdiff_t>(end_));
    std::copy(data + first, data + n, buf_.begin());
    end_ = (end_ + n) % cap;
    size_ = std::min(cap, size_ + n);
}

std::vector<int16_t> SampleRing::copy() const {
    std::vector<int16_t> out;
    copyTo(out);
    return out;
}

void SampleRing::copyTo(std::vector<int16_t>& out) const {
    out.clear();
    if (size_ == 0) return;
    const size_t cap = buf_.size();
    // Adding cap first keeps the unsigned subtraction from wrapping: cap 10, end_ 2, size_ 4 gives
    // start 8, so two samples come from 8 and two from 0.
    size_t start = (end_ + cap - size_) % cap;
    size_t first = std::min(size_, cap - start);
    out.reserve(size_);
    out.insert(out.end(), buf_.begin() + static_cast<ptrdiff_t>(start),
               buf_.begin() + static_cast<ptrdiff_t>(start + first));
    out.insert(out.end(), buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(size_ - first));
}

}  // namespace qav
