#include "tools/qav_modem/options.h"

#include <algorithm>

#include "common/format.h"

namespace qav::tool {

std::optional<std::string> Options::get(const std::string& name) const {
    auto it = Named.find(name);
    if (it == Named.end()) return std::nullopt;
    return it->second;
}

Result<Options> parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                             const std::vector<std::string>& switches) {
    Options out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            out.Positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
            if (value) return Error::fail(format("option --%s takes no value", name.c_str()));
            out.Named[name];
            continue;
        }
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            return Error::fail(format("unknown option --%s", name.c_str()));
        if (!value) {
            if (i + 1 >= args.size()) return Error::fail(format("option --%s needs a value", name.c_str()));
            value = args[++i];
        }
        out.Named[name] = *value;
    }
    return out;
}

}  // namespace qav::tool
