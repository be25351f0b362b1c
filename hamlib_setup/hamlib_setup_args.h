#pragma once
// The provisioning tool's command line.

#include <string>
#include <vector>

namespace qav {

struct HamlibSetupArgs {
    std::string Target;
    bool Silent = false;
};

// args: the arguments after the program's name, in any order. "--silent"
// in any letter case sets Silent; "--target=" (prefix in any letter case)
// names the target folder, white space around the value trimmed and then
// every leading and trailing double quote removed, a later one winning.
// Without a target, or with an empty one, the target is defaultTarget.
// Anything else is ignored.
HamlibSetupArgs parseArgs(const std::vector<std::string>& args, const std::string& defaultTarget);

}  // namespace qav
