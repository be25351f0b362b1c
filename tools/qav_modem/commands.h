#pragma once
// The subcommands of qav-modem; each returns the process exit code.

#include <string>
#include <vector>

namespace qav::tool {

int runEncode(const std::vector<std::string>& args);
int runDecode(const std::vector<std::string>& args);
int runBench(const std::vector<std::string>& args);

}  // namespace qav::tool
