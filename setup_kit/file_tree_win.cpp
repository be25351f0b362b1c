#include "setup_kit/file_tree.h"

#include "common/wstr.h"

namespace qav {

// The library's own UTF-8 conversion throws on bytes that are not UTF-8;
// the system's replaces them.
std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::path(wstr(utf8)); }

std::string utf8Path(const std::filesystem::path& path) { return narrow(path.wstring()); }

}  // namespace qav
