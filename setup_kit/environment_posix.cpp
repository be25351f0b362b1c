#include "setup_kit/environment.h"

#include <cstdlib>

namespace qav {

std::string envVar(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace qav
