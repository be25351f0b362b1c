/*
 * File reading, parsing and writing all happen outside the mutex, so a slow disk does not hold up
 * threads that use the configuration.
 */
#include "station/config/config_store.h"

#include "common/files.h"

namespace qav {

void ConfigStore::load() {
    Result<std::string> content = readFile(path_);
    if (!content.ok()) return;
    Config loaded = parseConfigText(content.Value);
    std::lock_guard<std::mutex> lock(mu_);
    config_ = std::move(loaded);
}

Error ConfigStore::save() const { return writeFileAtomic(path_, formatConfigText(current())); }

Config ConfigStore::current() const {
    std::lock_guard<std::mutex> lock(mu_);
    return config_;
}

void ConfigStore::update(const std::function<void(Config&)>& assign) {
    std::lock_guard<std::mutex> lock(mu_);
    // std::mutex is not recursive, so a callback that called current() or update() would lock mu_
    // twice.
    assign(config_);
}

}  // namespace qav
