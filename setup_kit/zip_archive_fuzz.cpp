// The ZIP reader and the archive path rules on any archive: every entry
// read is as large as the directory says and within the limits, every name
// either is refused or lands below the folder in steps that are plain file
// names, and the steps, joined again, give themselves. The input's text is
// also tried as one entry name, so the path rules see names no archive of
// the fuzzer's would reach.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "setup_kit/archive_path.h"
#include "setup_kit/zip_archive.h"

using namespace qav;
using qav::fuzz::check;

namespace {

bool onlyDotsAndBlanks(const std::string& step) {
    return step.find_first_not_of(". ") == std::string::npos;
}

void pathSteps(std::string_view name) {
    const std::optional<std::vector<std::string>> steps = archivePathSteps(name);
    if (!steps) return;
    std::string joined;
    for (const std::string& step : *steps) {
        check(!step.empty() && !onlyDotsAndBlanks(step), "a step that is empty or climbs");
        check(step.find_first_of(std::string("/\\:\0", 4)) == std::string::npos,
              "a step holding a separator, a colon or a NUL");
        if (!joined.empty()) joined += '/';
        joined += step;
    }
    if (steps->empty()) return;  // the folder itself, which no name spells on its own
    const std::optional<std::vector<std::string>> again = archivePathSteps(joined);
    check(again && *again == *steps, "steps joined again give other steps");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pathSteps(bytes);

    Result<ZipArchive> zip = ZipArchive::open(bytes);
    if (!zip.ok()) {
        check(zip.Err.message().rfind("zip: ", 0) == 0, "a refusal without its prefix");
        return 0;
    }
    uint64_t total = 0;
    for (const ZipEntry& entry : zip.Value.entries()) {
        pathSteps(entry.Name);
        Result<std::string> content = zip.Value.read(entry);
        if (!content.ok()) {
            check(content.Err.message().rfind("zip: ", 0) == 0, "a refusal without its prefix");
            continue;
        }
        check(content.Value.size() == entry.Size, "an entry of another size than the directory says");
        check(entry.Size <= kMaxZipEntrySize, "an entry beyond the limit");
        total += entry.Size;
        check(total <= kMaxZipTotalSize, "an archive beyond the limit");
    }
    return 0;
}
