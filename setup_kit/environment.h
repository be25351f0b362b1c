#pragma once
#include <string>

namespace qav {

// The value of an environment variable of this process, "" when it is not set.
std::string envVar(const std::string& name);

}  // namespace qav
