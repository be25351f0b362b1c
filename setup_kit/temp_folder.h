#pragma once
// A fresh folder of one's own inside a temporary directory, removed with
// everything in it when its owner goes away, on every path out.

#include <string>

#include "common/error.h"

namespace qav {

class TempFolder {
public:
    // Creates a new folder in base whose name is prefix followed by random
    // digits; never one that already exists.
    static Result<TempFolder> create(const std::string& base, const std::string& prefix);

    TempFolder() = default;
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    explicit TempFolder(std::string path) : path_(std::move(path)) {}
    void remove();

    std::string path_;
};

// The system's temporary directory (TMPDIR, TMP or TEMP, as the platform
// reads them). Fails when the platform names none or the one it names is
// not a folder: a work folder must never land in the current folder.
Result<std::string> systemTempDir();

}  // namespace qav
