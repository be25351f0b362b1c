#pragma once
// SHA-256 from the platform: OpenSSL's libcrypto on Linux, CNG (bcrypt) on Windows.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qav {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const uint8_t* data, size_t size);

}  // namespace qav
