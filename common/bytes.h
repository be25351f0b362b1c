#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qav {

using Bytes = std::vector<uint8_t>;

// A read-only view of bytes owned elsewhere (frames from the air, slices).
struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;

    ByteView() = default;
    ByteView(const uint8_t* d, size_t n) : data(d), size(n) {}
    ByteView(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT: implicit by design

    uint8_t operator[](size_t i) const { return data[i]; }
    const uint8_t* begin() const { return data; }
    const uint8_t* end() const { return data + size; }
};

// A read-only view of 16-bit mono samples.
struct SampleView {
    const int16_t* data = nullptr;
    size_t size = 0;

    SampleView() = default;
    SampleView(const int16_t* d, size_t n) : data(d), size(n) {}
    SampleView(const std::vector<int16_t>& v) : data(v.data()), size(v.size()) {}  // NOLINT

    int16_t operator[](size_t i) const { return data[i]; }
};

}  // namespace qav
