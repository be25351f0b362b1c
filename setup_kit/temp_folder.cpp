/*
 * Makes randomly named folders and ties each one's life to an object. A non-empty path_ means that
 * the object has a tree to delete; a move hands the path over and empties the source, so the tree
 * is deleted once. systemTempDir finds a directory that can serve as base.
 */
#include "setup_kit/temp_folder.h"

#include <random>
#include <utility>

#include "common/exe_dir.h"
#include "common/format.h"
#include "setup_kit/file_tree.h"

namespace qav {

Result<TempFolder> TempFolder::create(const std::string& base, const std::string& prefix) {
    std::random_device entropy;
    std::mt19937_64 random((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    // create_directory reports an existing folder as no error but false,
    // so a name taken already is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The remainder has one to ten digits without leading zeros: 42 gives prefix + "42".
        std::string path = joinPath(base, prefix + std::to_string(random() % 10000000000ull));
        std::error_code ec;
        if (std::filesystem::create_directory(fsPath(path), ec)) return TempFolder(path);
        // A real error, such as a missing base, ends the search at once; only a taken name leads
        // to another try.
        if (ec) return Error::fail(format("mkdir %s: %s", path.c_str(), ec.message().c_str()));
    }
    return Error::fail(format("mkdir %s: no free name", joinPath(base, prefix + "*").c_str()));
}

TempFolder::~TempFolder() { remove(); }

// A plain string move would not promise an empty source, whose destructor could then delete the
// folder just handed over.
TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far goes first, since its path is about to be overwritten.
        remove();
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

void TempFolder::remove() {
    // A temporary folder left behind takes space but harms nothing.
    if (!path_.empty()) (void)removeTree(path_);
    path_.clear();
}

Result<std::string> systemTempDir() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return Error::fail(format("temporary folder: %s", ec.message().c_str()));
    return utf8Path(dir);
}

}  // namespace qav
