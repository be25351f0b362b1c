#include "setup_kit/file_tree.h"

namespace qav {

// Names are bytes here: no conversion at all.
std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string utf8Path(const std::filesystem::path& path) { return path.string(); }

}  // namespace qav
