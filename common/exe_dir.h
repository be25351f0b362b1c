#pragma once
#include <string>

namespace qav {

// The full path of the running executable, "" when it cannot be found.
std::string exePath();

// The folder that holds the running executable, "." when it cannot be found.
std::string exeDir();

// dir + the platform's separator + name ("name" alone when dir is empty).
std::string joinPath(const std::string& dir, const std::string& name);

}  // namespace qav
