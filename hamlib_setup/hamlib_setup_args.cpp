/*
 * Turns the argument list into settings in one pass, each match overwriting the one before, and
 * fills in the default target last.
 */
#include "hamlib_setup/hamlib_setup_args.h"

#include "common/ascii_case.h"
#include "common/trim_space.h"

namespace qav {

HamlibSetupArgs parseArgs(const std::vector<std::string>& args, const std::string& defaultTarget) {
    const std::string prefix = "--target=";
    HamlibSetupArgs parsed;
    for (const std::string& arg : args) {
        if (equalIgnoringAsciiCase(arg, "--silent")) {
            parsed.Silent = true;
        } else if (arg.size() >= prefix.size() && equalIgnoringAsciiCase(arg.substr(0, prefix.size()), prefix)) {
            std::string_view value = trimSpace(std::string_view(arg).substr(prefix.size()));
            // Both searches give npos for an empty or all-quote value, so Target is cleared, even
            // one set earlier.
            size_t first = value.find_first_not_of('"');
            size_t last = value.find_last_not_of('"');
            parsed.Target = first == std::string_view::npos ? std::string() : std::string(value.substr(first, last - first + 1));
        }
    }
    if (parsed.Target.empty()) parsed.Target = defaultTarget;
    return parsed;
}

}  // namespace qav
