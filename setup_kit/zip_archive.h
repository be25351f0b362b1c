#pragma once
// ZIP archives held in memory: the central directory, each entry's local
// header and its content, stored or deflated (inflated by zlib), ZIP64
// fields included. An archive is untrusted input: every offset and size is
// checked against the archive's bounds before it is used, the sizes the
// local header states against the central directory's, what inflating
// produces against the stated size and its CRC-32, and no entry may unpack
// to more than kMaxZipEntrySize nor the whole archive to more than
// kMaxZipTotalSize. Errors begin with "zip: ".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace qav {

constexpr uint64_t kMaxZipEntrySize = 64ull << 20;
constexpr uint64_t kMaxZipTotalSize = 1ull << 30;

struct ZipEntry {
    std::string Name;  // as stored, with its slashes
    bool IsFolder = false;
    uint16_t Method = 0;  // 0 stored, 8 deflated
    uint32_t Crc32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t Size = 0;
    uint64_t LocalHeaderOffset = 0;
};

class ZipArchive {
public:
    // Reads the central directory of the archive in data, which must stay
    // alive and unchanged while the archive is used.
    static Result<ZipArchive> open(std::string_view data);

    // In the order of the central directory.
    const std::vector<ZipEntry>& entries() const { return entries_; }

    // The content of one of this archive's entries, checked as above.
    Result<std::string> read(const ZipEntry& entry) const;

private:
    std::string_view data_;
    uint64_t directoryOffset_ = 0;
    std::vector<ZipEntry> entries_;
};

}  // namespace qav
