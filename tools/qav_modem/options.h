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
};

// Every name must be one of allowed; each takes exactly one value.
Result<Options> parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed);

}  // namespace qav::tool
