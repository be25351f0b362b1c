#pragma once
// "--name value" options of the qav-modem subcommands.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace qav::tool {

struct Options {
    std::map<std::string, std::string> Named;  // without the leading "--"
    std::vector<std::string> Positional;

    std::optional<std::string> get(const std::string& name) const;
    bool has(const std::string& name) const { return Named.count(name) > 0; }
};

// Every name must be one of allowed, each taking exactly one value, or one
// of switches, which take none.
Result<Options> parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                             const std::vector<std::string>& switches = {});

}  // namespace qav::tool
