#pragma once
// Folders and the files in them, on UTF-8 paths, for the programs that
// unpack, copy and remove whole trees. Every failure is an error value
// naming the path and the system's reason.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"

namespace qav {

// A UTF-8 path as the standard library's path type, and back. Neither
// throws: bytes that are not UTF-8 (a name from an archive, say) become
// U+FFFD on Windows, where names are UTF-16, and stay as they are elsewhere.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

// Creates path and every missing parent (0755 less the umask).
Error makeFolders(const std::string& path);

bool isRegularFile(const std::string& path);
bool isFolder(const std::string& path);

// The names in a folder, in byte order.
Result<std::vector<std::string>> listFolder(const std::string& path);

enum class Walk { Continue, Stop };

struct WalkEntry {
    std::string Path;
    std::string Relative;  // from the root, "" for the root itself
    std::string Name;
    bool IsFolder = false;
    // A link of any kind, a junction included: visited as itself, never
    // entered, whatever it points at. IsFolder is false then.
    bool IsLink = false;
    Error Err;             // the entry could not be examined or listed
};

// Visits root and everything below it, each folder's entries in byte order
// of their names, a folder before its content. The root is taken as named,
// even when it is a link; below it links are visited, never followed. The
// visitor may stop the walk.
void walkTree(const std::string& root, const std::function<Walk(const WalkEntry&)>& visit);

// Removes path with everything below it; a missing path is no error. A
// link, path itself included, is removed as a link: what it points at
// stays. A failure does not stop the removal of the rest; the first one is
// returned.
Error removeTree(const std::string& path);

// Removes one file if it is there, ignoring every failure.
void removeIfExists(const std::string& path);

}  // namespace qav
