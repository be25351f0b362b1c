/*
 * Hashes one buffer through CNG in the order it needs: create a hash object on the shared
 * provider, feed the data, finish into the digest, destroy the object.
 */
#include "common/sha256.h"

#include <windows.h>
#include <bcrypt.h>

namespace qav {

namespace {

// One provider for the life of the process; CNG allows concurrent use of it.
class Sha256Provider {
public:
    Sha256Provider() { BCryptOpenAlgorithmProvider(&alg_, BCRYPT_SHA256_ALGORITHM, nullptr, 0); }
    ~Sha256Provider() {
        if (alg_ != nullptr) BCryptCloseAlgorithmProvider(alg_, 0);
    }
    // A copy would close the same provider handle twice.
    Sha256Provider(const Sha256Provider&) = delete;
    Sha256Provider& operator=(const Sha256Provider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return alg_; }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
};

}  // namespace

Sha256Digest sha256(const uint8_t* data, size_t size) {
    // Opened on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static Sha256Provider provider;
    Sha256Digest digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(provider.get(), &hash, nullptr, 0, nullptr, 0, 0) != 0) return digest;
    // The parameter is not const although CNG only reads the input, hence the cast.
    BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0);
    BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
    return digest;
}

}  // namespace qav
