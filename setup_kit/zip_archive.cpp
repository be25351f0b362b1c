/*
 * Reads ZIP archives from the end backwards. open finds the end record, takes the place of the
 * central directory from it or from its ZIP64 counterpart, and turns each directory header into a
 * ZipEntry, refusing the whole archive at the first bad one. read then follows an entry to its
 * local header, compares the two, and copies or inflates the content before checking its CRC-32.
 * The directory's offset, kept from open, is the upper bound for the local headers and content
 * that read accepts. Bounds are checked before the le helpers run, as these check nothing
 * themselves.
 */
#include "setup_kit/zip_archive.h"

#include <zlib.h>

#include <algorithm>

#include "common/format.h"

namespace qav {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
// Sizes of the fixed part of each record; names, extra fields and comments come after it and are
// counted separately.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

Error notValid() { return Error::fail("zip: not a valid zip file"); }

// Little-endian fields at pos of a span whose bounds the caller checked.
uint16_t le16(std::string_view d, uint64_t pos) {
    // The cast to uint8_t comes first because char may be signed: a byte 0x80 would otherwise
    // widen to a negative number and set the high bits of the result.
    return static_cast<uint16_t>(static_cast<uint8_t>(d[pos]) | static_cast<uint8_t>(d[pos + 1]) << 8);
}
uint32_t le32(std::string_view d, uint64_t pos) {
    return static_cast<uint32_t>(le16(d, pos)) | static_cast<uint32_t>(le16(d, pos + 2)) << 16;
}
uint64_t le64(std::string_view d, uint64_t pos) {
    return static_cast<uint64_t>(le32(d, pos)) | static_cast<uint64_t>(le32(d, pos + 4)) << 32;
}

// Whether [pos, pos + size) lies inside a span of length limit, without
// overflowing on hostile values.
bool fits(uint64_t pos, uint64_t size, uint64_t limit) { return pos <= limit && size <= limit - pos; }

std::string entryError(const ZipEntry& e, const char* what) {
    return format("zip: entry %s: %s", quote(e.Name).c_str(), what);
}

// Where the end-of-central-directory record starts: the last signature
// whose comment length reaches no further than the end of the data.
bool findEnd(std::string_view d, uint64_t& at) {
    // Keeps the subtraction below from wrapping on short data.
    if (d.size() < kEndSize) return false;
    uint64_t last = d.size() - kEndSize;
    // The comment's length is a 16-bit field, so the record starts at most 65535 bytes before the
    // last possible place. For 100000 bytes of data, last is 99978 and first is 34443.
    uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    // Compares before it decrements, so first itself is still tried and the unsigned counter never
    // enters the body wrapped: with last and first both 0 the body runs once, at pos 0.
    for (uint64_t pos = last + 1; pos-- > first;) {
        if (le32(d, pos) == kEndSignature && pos + kEndSize + le16(d, pos + 20) <= d.size()) {
            at = pos;
            return true;
        }
    }
    return false;
}

// Holds the location in 64 bits, so that the narrow fields of the end record and the wide ones of
// ZIP64 share one form.
struct Directory {
    uint64_t Count = 0;
    uint64_t Size = 0;
    uint64_t Offset = 0;
};

Result<Directory> readDirectoryLocation(std::string_view d) {
    uint64_t end = 0;
    if (!findEnd(d, end)) return notValid();
    // Both disk numbers must be 0, and the entries on this disk must equal the entries in total.
    if (le16(d, end + 4) != 0 || le16(d, end + 6) != 0 || le16(d, end + 8) != le16(d, end + 10))
        return Error::fail("zip: archives that span several disks are not supported");
    Directory dir{le16(d, end + 10), le32(d, end + 12), le32(d, end + 16)};
    // All ones in a field says that the real value is in the ZIP64 record.
    bool zip64 = dir.Count == 0xFFFF || dir.Size == 0xFFFFFFFF || dir.Offset == 0xFFFFFFFF;
    // Without a locator the values stand as read, so an archive of exactly 65535 entries can do
    // without ZIP64 records.
    if (zip64 && end >= kEnd64LocatorSize && le32(d, end - kEnd64LocatorSize) == kEnd64LocatorSignature) {
        uint64_t locator = end - kEnd64LocatorSize;
        uint64_t record = le64(d, locator + 8);
        // The record must lie wholly before its locator.
        if (!fits(record, kEnd64Size, locator) || le32(d, record) != kEnd64Signature) return notValid();
        if (le32(d, record + 16) != 0 || le32(d, record + 20) != 0)
            return Error::fail("zip: archives that span several disks are not supported");
        dir = Directory{le64(d, record + 32), le64(d, record + 40), le64(d, record + 48)};
        // The directory must now end before the ZIP64 record, not just before the end record.
        end = record;
    }
    if (!fits(dir.Offset, dir.Size, end)) return notValid();
    // Each header takes at least 46 bytes, so a Size of 100 allows no more than 2 entries. This
    // also keeps the reserve in open in proportion to the data, whatever Count claims.
    if (dir.Count > dir.Size / kDirectoryHeaderSize) return notValid();
    return dir;
}

// Fills the sizes and offset that a directory header marks with all ones
// from its ZIP64 extra field, in the field's fixed order.
bool applyZip64Extra(std::string_view extra, ZipEntry& e) {
    for (uint64_t pos = 0; pos + 4 <= extra.size();) {
        uint16_t id = le16(extra, pos);
        uint16_t size = le16(extra, pos + 2);
        pos += 4;
        if (!fits(pos, size, extra.size())) return false;
        if (id == kZip64ExtraId) {
            std::string_view field = extra.substr(pos, size);
            uint64_t at = 0;
            for (uint64_t* value : {&e.Size, &e.CompressedSize, &e.LocalHeaderOffset}) {
                // A value that is not all ones takes no room in the field. If only Size and
                // LocalHeaderOffset are marked, the offset is read from byte 8, not from byte 16.
                if (*value != 0xFFFFFFFF) continue;
                if (at + 8 > field.size()) return false;
                *value = le64(field, at);
                at += 8;
            }
            return true;
        }
        pos += size;
    }
    // With no ZIP64 field the values stay as they are, all ones included, and meet the callers'
    // own checks.
    return true;
}

// A trailing slash or backslash settles it. Otherwise the high byte of madeBy tells how to read
// the attributes: for Unix the file mode is in the upper 16 bits, so mode 0040755 masks to
// 0040000, a folder; for other systems the DOS folder bit counts.
bool isFolderEntry(const std::string& name, uint16_t madeBy, uint32_t externalAttributes) {
    constexpr uint8_t kUnix = 3;
    constexpr uint32_t kUnixTypeMask = 0170000;
    constexpr uint32_t kUnixFolder = 0040000;
    constexpr uint32_t kDosFolder = 0x10;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    if ((madeBy >> 8) == kUnix) return ((externalAttributes >> 16) & kUnixTypeMask) == kUnixFolder;
    return (externalAttributes & kDosFolder) != 0;
}

// Reads the header at pos and moves pos to the next one, so open must call it in sequence. end is
// the end of the directory, which no header may cross.
Result<ZipEntry> readDirectoryHeader(std::string_view d, uint64_t& pos, uint64_t end) {
    if (!fits(pos, kDirectoryHeaderSize, end) || le32(d, pos) != kDirectoryHeaderSignature) return notValid();
    uint16_t madeBy = le16(d, pos + 4);
    uint16_t flags = le16(d, pos + 8);
    ZipEntry e;
    e.Method = le16(d, pos + 10);
    e.Crc32 = le32(d, pos + 16);
    e.CompressedSize = le32(d, pos + 20);
    e.Size = le32(d, pos + 24);
    uint16_t nameLength = le16(d, pos + 28);
    uint16_t extraLength = le16(d, pos + 30);
    uint16_t commentLength = le16(d, pos + 32);
    uint32_t external = le32(d, pos + 38);
    e.LocalHeaderOffset = le32(d, pos + 42);
    uint64_t variable = pos + kDirectoryHeaderSize;
    // Added in 64 bits, where three 16-bit lengths cannot overflow; the one comparison with end
    // then covers name, extra field and comment.
    uint64_t next = variable + nameLength + extraLength + commentLength;
    if (next > end) return notValid();
    e.Name = std::string(d.substr(variable, nameLength));
    // Must come before the size checks below, which would otherwise judge the all-ones markers
    // instead of the real sizes.
    if (!applyZip64Extra(d.substr(variable + nameLength, extraLength), e)) return notValid();
    e.IsFolder = isFolderEntry(e.Name, madeBy, external);
    pos = next;

    if (flags & kFlagEncrypted) return Error::fail(entryError(e, "encrypted entries are not supported"));
    if (e.Method != kMethodStored && e.Method != kMethodDeflated)
        return Error::fail(entryError(e, format("unsupported compression method %u", e.Method).c_str()));
    if (e.IsFolder && e.Size != 0) return Error::fail(entryError(e, "a folder entry holds data"));
    // Stored content is copied as it is, so the limit on Size below holds for CompressedSize too.
    if (e.Method == kMethodStored && e.CompressedSize != e.Size)
        return Error::fail(entryError(e, "stored sizes differ"));
    // Also bounds the buffer that inflateExactly allocates from Size, and keeps its length within
    // zlib's 32-bit counter.
    if (e.Size > kMaxZipEntrySize)
        return Error::fail(entryError(
            e, format("unpacks to %llu bytes, more than the limit of %llu MiB",
                      static_cast<unsigned long long>(e.Size), static_cast<unsigned long long>(kMaxZipEntrySize >> 20))
                   .c_str()));
    return e;
}

// Inflates raw deflate data into exactly expected bytes: more output, an
// early end of the stream or data that ends before the stream does are
// all errors.
Result<std::string> inflateExactly(const ZipEntry& e, std::string_view compressed) {
    // The zeroed allocator fields make zlib use its own default allocator.
    z_stream z{};
    // Negative window bits select raw deflate data, since ZIP entries carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error::fail(entryError(e, "inflate cannot start"));
    // Releases zlib's state on every return below; it is declared only after inflateInit2 has
    // succeeded.
    struct End {
        z_stream* Z;
        ~End() { inflateEnd(Z); }
    } end{&z};
    // One byte more than stated shows whether the content is longer.
    std::string out(static_cast<size_t>(e.Size) + 1, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    uint64_t offered = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0 && offered < compressed.size()) {
            // zlib counts input in a uInt, so the data is offered in pieces of at most 1 MiB.
            uint64_t chunk = std::min<uint64_t>(compressed.size() - offered, 1u << 20);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + offered));
            z.avail_in = static_cast<uInt>(chunk);
            offered += chunk;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR means that no progress was possible. With room left in out, the input has
        // run out; with out full, the loop ends and the length check below reports it.
        if (rc == Z_BUF_ERROR && z.avail_out > 0) return Error::fail(entryError(e, "compressed data is truncated"));
    }
    // Comes before the check of rc, because content that is too long ends the loop with
    // Z_BUF_ERROR and would be called corrupt. With a Size of 5, content of 8 bytes fills the 6
    // bytes of out, and 6 > 5 gives the right message.
    if (z.total_out > e.Size) return Error::fail(entryError(e, "content is longer than its stated size"));
    if (rc != Z_STREAM_END) {
        std::string reason = format("compressed data is corrupt (%s)", z.msg != nullptr ? z.msg : "inflate failed");
        return Error::fail(entryError(e, reason.c_str()));
    }
    if (z.total_out < e.Size) return Error::fail(entryError(e, "content is shorter than its stated size"));
    // Drops the spare byte.
    out.resize(static_cast<size_t>(e.Size));
    return out;
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view data) {
    Result<Directory> dir = readDirectoryLocation(data);
    if (!dir.ok()) return dir.Err;
    ZipArchive archive;
    archive.data_ = data;
    archive.directoryOffset_ = dir.Value.Offset;
    uint64_t pos = dir.Value.Offset;
    // Cannot overflow: readDirectoryLocation has checked that the directory fits in the data.
    uint64_t end = dir.Value.Offset + dir.Value.Size;
    uint64_t total = 0;
    archive.entries_.reserve(static_cast<size_t>(dir.Value.Count));
    for (uint64_t i = 0; i < dir.Value.Count; ++i) {
        Result<ZipEntry> e = readDirectoryHeader(data, pos, end);
        if (!e.ok()) return e.Err;
        total += e.Value.Size;
        // Checked after each entry, each of which is itself limited, so total cannot wrap and the
        // archive is refused before anything is inflated.
        if (total > kMaxZipTotalSize)
            return Error::fail(format("zip: the archive unpacks to more than the limit of %llu MiB",
                                      static_cast<unsigned long long>(kMaxZipTotalSize >> 20)));
        archive.entries_.push_back(std::move(e.Value));
    }
    return archive;
}

Result<std::string> ZipArchive::read(const ZipEntry& e) const {
    std::string_view d = data_;
    uint64_t at = e.LocalHeaderOffset;
    if (!fits(at, kLocalHeaderSize, directoryOffset_) || le32(d, at) != kLocalHeaderSignature)
        return Error::fail(entryError(e, "no local header where the directory points"));
    uint16_t flags = le16(d, at + 6);
    uint16_t method = le16(d, at + 8);
    uint32_t crc = le32(d, at + 14);
    uint32_t compressedSize = le32(d, at + 18);
    uint32_t size = le32(d, at + 22);
    uint16_t nameLength = le16(d, at + 26);
    uint16_t extraLength = le16(d, at + 28);
    uint64_t content = at + kLocalHeaderSize + nameLength + extraLength;
    // This also proves that the name and extra field end inside the data, which the substr calls
    // below need, as substr throws when it starts past the end.
    if (!fits(content, e.CompressedSize, directoryOffset_))
        return Error::fail(entryError(e, "content lies outside the archive"));
    if (method != e.Method || d.substr(at + kLocalHeaderSize, nameLength) != e.Name)
        return Error::fail(entryError(e, "local header differs from the central directory"));
    // Without a data descriptor the local header states the sizes itself;
    // they must be the directory's (all ones where ZIP64 holds them).
    if (!(flags & kFlagDataDescriptor)) {
        // Its LocalHeaderOffset stays 0, so applyZip64Extra looks for the two sizes only.
        ZipEntry local;
        local.CompressedSize = compressedSize;
        local.Size = size;
        if (!applyZip64Extra(d.substr(at + kLocalHeaderSize + nameLength, extraLength), local) || crc != e.Crc32 ||
            local.CompressedSize != e.CompressedSize || local.Size != e.Size)
            return Error::fail(entryError(e, "local header sizes differ from the central directory"));
    }
    std::string_view compressed = d.substr(content, e.CompressedSize);
    std::string out;
    if (e.Method == kMethodStored) {
        out.assign(compressed);
    } else {
        Result<std::string> inflated = inflateExactly(e, compressed);
        if (!inflated.ok()) return inflated.Err;
        out = std::move(inflated.Value);
    }
    uLong sum = crc32(0L, Z_NULL, 0);
    for (size_t pos = 0; pos < out.size();) {
        // crc32 takes its length as a uInt, hence pieces of at most 1 GiB.
        size_t chunk = std::min<size_t>(out.size() - pos, 1u << 30);
        sum = crc32(sum, reinterpret_cast<const Bytef*>(out.data() + pos), static_cast<uInt>(chunk));
        pos += chunk;
    }
    if (sum != e.Crc32) return Error::fail(entryError(e, "checksum error"));
    return out;
}

}  // namespace qav
