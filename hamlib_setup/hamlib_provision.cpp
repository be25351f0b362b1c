/*
 * Tries the sources of a runtime from cheapest to dearest and stops at the first that leaves
 * rigctld.exe in the target. The download path goes through a temporary folder: fetch, read into
 * memory, check the digest, unpack, find the folder with rigctld.exe, copy it over. Nothing from
 * the archive is unpacked before its digest matches, and the target receives none of it before
 * unpacking has succeeded. Each step has its own exit code, and every exit goes through one helper
 * that shows the box unless the run is silent.
 */
#include "hamlib_setup/hamlib_provision.h"

#include "common/ascii_case.h"
#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/sha256.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/temp_folder.h"
#include "setup_kit/unzip.h"

namespace qav {

namespace {

constexpr const char* kArchiveName = "hamlib-w64-4.7.2.zip";

// The digest as 64 lower-case hexadecimal digits, "" when the file cannot
// be read whole.
std::string digestOf(const Result<std::string>& archive) {
    if (!archive.ok()) return std::string();
    Sha256Digest digest =
        sha256(reinterpret_cast<const uint8_t*>(archive.Value.data()), archive.Value.size());
    std::string hex;
    for (uint8_t b : digest) hex += format("%02x", b);
    return hex;
}

// The size is checked before reading, so an oversized file is never loaded into memory. A negative
// size means the file could not be measured and is tested first, since the cast would turn it into
// a huge number.
Result<std::string> readArchive(const std::string& path) {
    int64_t size = fileSize(path);
    if (size < 0 || static_cast<uint64_t>(size) > kMaxHamlibArchiveSize)
        return Error::fail(format("%s is missing or too large", path.c_str()));
    return readFile(path);
}

}  // namespace

int runHamlibSetup(const HamlibSetupArgs& args, const HamlibRelease& release, HamlibSetupPlatform& platform) {
    auto finish = [&](int code, const std::string& text, unsigned style) {
        if (!args.Silent) platform.showBox(kHamlibSetupCaption, text, style);
        return code;
    };
    const std::string& target = args.Target;
    const std::string rigctld = joinPath(target, "rigctld.exe");
    // Presence alone decides: a rigctld.exe of whatever version or content ends the run here,
    // without a download and without ending running processes.
    if (isRegularFile(rigctld)) return finish(0, "Hamlib is already available in:\r\n" + target, kBoxInformation);

    if (Error e = makeFolders(target)) return finish(2, "Unable to create Hamlib folder:\r\n" + e.message(), kBoxError);

    // A copy that fails part-way or lacks rigctld.exe stays; the download
    // below fills in the rest.
    if (std::optional<std::string> existing = findExistingHamlib([&](const std::string& n) { return platform.env(n); })) {
        // Both conditions are needed: the copy must report no error, and the file must be there
        // under its exact name.
        if (!copyDir(*existing, target) && isRegularFile(rigctld))
            return finish(0, "Hamlib was copied from the existing Tandrel runtime.\r\n\r\nTarget:\r\n" + target,
                          kBoxInformation);
    }

    Result<std::string> tempDir = platform.tempDir();
    if (!tempDir.ok()) return finish(3, tempDir.Err.message(), kBoxError);
    // The temporary folder lasts as long as this object, so archive and unpacked files are gone
    // after any return below.
    Result<TempFolder> temp = TempFolder::create(tempDir.Value, "qav-hamlib-");
    if (!temp.ok()) return finish(3, temp.Err.message(), kBoxError);

    const std::string archivePath = joinPath(temp.Value.path(), kArchiveName);
    if (Error e = platform.download(release.Url, archivePath))
        return finish(4,
                      "Hamlib could not be downloaded. QAV itself can still use VOX, External Interface, or Receive "
                      "Only.\r\n\r\n" + e.message(),
                      kBoxWarning);

    // Hashed and unpacked from the same bytes, so what is unpacked is
    // exactly what was verified.
    Result<std::string> archive = readArchive(archivePath);
    std::string digest = digestOf(archive);
    // An archive that could not be read has an empty digest and ends here too, with nothing after
    // "Received:".
    if (digest.empty() || !equalIgnoringAsciiCase(digest, release.Sha256))
        return finish(5,
                      std::string("Downloaded Hamlib package failed SHA-256 verification and was NOT installed.\r\n\r\n"
                                  "Expected: ") + release.Sha256 + "\r\nReceived: " + digest,
                      kBoxError);

    // Unpacked into a subfolder, so the search below sees just what came out of the archive and
    // not the archive itself.
    const std::string extract = joinPath(temp.Value.path(), "extract");
    Error unpacked = makeFolders(extract);
    if (!unpacked) unpacked = unzipTo(archive.Value, extract, "unsafe ZIP path");
    if (unpacked) return finish(6, "Hamlib ZIP extraction failed:\r\n" + unpacked.message(), kBoxError);

    std::optional<std::string> bin = findRigctldDir(extract);
    if (!bin) return finish(7, "Verified Hamlib package did not contain rigctld.exe.", kBoxError);

    // Copies the folder that holds rigctld.exe, not the whole unpacked tree.
    if (Error e = copyDir(*bin, target)) return finish(8, "Hamlib install copy failed:\r\n" + e.message(), kBoxError);
    if (!isRegularFile(rigctld)) return finish(9, "Hamlib installation did not produce rigctld.exe.", kBoxError);

    // Reached only after a downloaded runtime is in place; a failed run leaves running rigctld
    // processes alone.
    platform.endRigctld();
    return finish(0,
                  "Hamlib 4.7.2 was downloaded from the official Hamlib GitHub release, SHA-256 verified, and "
                  "installed for QAV.\r\n\r\nTarget:\r\n" + target,
                  kBoxInformation);
}

}  // namespace qav
