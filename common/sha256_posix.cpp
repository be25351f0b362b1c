/*
 * Hashes the whole buffer in one libcrypto call that writes into the 32-byte digest array.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

namespace qav {

Sha256Digest sha256(const uint8_t* data, size_t size) {
    Sha256Digest digest{};
    unsigned int len = 0;
    EVP_Digest(data, size, digest.data(), &len, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace qav
