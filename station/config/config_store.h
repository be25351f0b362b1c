#pragma once
// The station's configuration in memory, which the window and the worker
// threads share under the configuration mutex, and the file it is read from
// and saved to.

#include <functional>
#include <mutex>
#include <string>

#include "common/error.h"
#include "station/config/config.h"

namespace qav {

class ConfigStore {
public:
    // The defaults until load; path is the file.
    explicit ConfigStore(std::string path) : path_(std::move(path)) {}
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    const std::string& path() const { return path_; }

    // Replaces the configuration from the file; an unreadable file leaves
    // it as it is.
    void load();
    // Writes a snapshot to the file, replacing the old file only once the
    // whole text is on disk.
    Error save() const;

    // A copy taken under the mutex.
    Config current() const;
    // Assigns fields under the mutex; the callback must only assign.
    void update(const std::function<void(Config&)>& assign);

private:
    const std::string path_;
    mutable std::mutex mu_;  // the configuration mutex: guards config_
    Config config_ = defaultConfig();
};

}  // namespace qav
