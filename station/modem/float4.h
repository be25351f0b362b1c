#pragma once
// Four floats operated on at once (a GCC and Clang vector extension), for
// filter loops that sum many outputs side by side: each lane is computed
// with exactly the operations of the scalar code, so the results are the
// same to the bit, but the sums stay in registers.

#include <cstring>

namespace qav::dsp {

using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace qav::dsp
