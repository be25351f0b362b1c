#pragma once
// A fresh, empty folder under the system's temporary folder for one test,
// removed with everything in it when its owner goes away.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "common/exe_dir.h"
#include "setup_kit/file_tree.h"

namespace qav {

class TestTempFolder {
public:
    TestTempFolder() {
        std::random_device entropy;
        std::mt19937_64 gen((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
        std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            std::filesystem::path candidate = base / ("qav_test_" + std::to_string(gen()));
            if (std::filesystem::create_directory(candidate)) {
                root_ = candidate;
                break;
            }
        }
    }
    // Never through a link a test made: on Windows the library's
    // remove_all goes into one, and round a loop.
    // A folder left behind by a failing removal is only litter.
    ~TestTempFolder() { (void)removeTree(root()); }
    TestTempFolder(const TestTempFolder&) = delete;
    TestTempFolder& operator=(const TestTempFolder&) = delete;

    std::string root() const { return root_.u8string(); }
    // A name inside the folder, joined the way the station joins its paths.
    std::string path(const std::string& name) const { return joinPath(root(), name); }

private:
    std::filesystem::path root_;
};

}  // namespace qav
