#pragma once
// What the fuzz targets share: the input split into the chunks a socket or
// a serial port might deliver it in, and a finding reported as libFuzzer
// reports a crash (the input is saved, the run stops).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"

namespace qav::fuzz {

// The input's first byte seeds the chunk sizes (1 to 64 bytes); the rest is
// the stream. The same input always gives the same chunks.
class Chunks {
public:
    Chunks(const uint8_t* data, size_t size) {
        if (size > 0) {
            state_ = data[0] | 0x100u;
            data_ = data + 1;
            left_ = size - 1;
        }
    }

    // The whole stream, as one view.
    ByteView all() const { return ByteView(data_, left_ + taken_); }

    bool next(ByteView& chunk) {
        if (left_ == 0) return false;
        state_ = state_ * 1103515245u + 12345u;
        size_t n = 1 + (state_ >> 16) % 64;
        if (n > left_) n = left_;
        chunk = ByteView(data_ + taken_, n);
        taken_ += n;
        left_ -= n;
        return true;
    }

private:
    const uint8_t* data_ = nullptr;
    size_t left_ = 0;
    size_t taken_ = 0;
    uint32_t state_ = 0;
};

// Reads small numbers off the front of an input, zero once it runs out.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t lo = byte();
        return static_cast<uint16_t>(lo | byte() << 8);
    }
    // The next n bytes, or what is left of them.
    ByteView take(size_t n) {
        if (n > size_ - at_) n = size_ - at_;
        ByteView v(data_ + at_, n);
        at_ += n;
        return v;
    }
    ByteView rest() { return take(size_ - at_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) finding(what);
}

}  // namespace qav::fuzz
