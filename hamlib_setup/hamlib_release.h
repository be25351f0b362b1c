#pragma once
// The Hamlib release the tool downloads when no runtime is at hand: where
// it is fetched from and the SHA-256 digest it must have. Both are settings
// of the build (QAV_HAMLIB_URL, QAV_HAMLIB_SHA256); the tests build the tool
// pointed at archives of their own.

namespace qav {

struct HamlibRelease {
    const char* Url;
    const char* Sha256;  // 64 hexadecimal digits
};

extern const HamlibRelease kHamlibRelease;

}  // namespace qav
