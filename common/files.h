#pragma once
// Whole-file operations on UTF-8 paths, in binary mode on every platform.

#include <cstdint>
#include <string>

#include "common/error.h"

namespace qav {

// The whole content of a file.
Result<std::string> readFile(const std::string& path);

// Writes data to a temporary file in the same folder, flushes it to disk and
// only then replaces path with it. On any failure path is left as it was and
// the error names the path and the system's reason. The file gets the
// permission bits given, less the umask (on Windows: not read-only).
Error writeFileAtomic(const std::string& path, const std::string& data, unsigned permissions = 0644);

// Creates or truncates path and writes data into it, in place: a failure
// part-way leaves part of the data. The permission bits are as above.
Error writeFile(const std::string& path, const std::string& data, unsigned permissions = 0666);

// Appends data at the end of path in one write, creating the file (0644).
Error appendToFile(const std::string& path, const std::string& data);

// Size in bytes, or -1 when the file does not exist or cannot be examined.
int64_t fileSize(const std::string& path);

// Renames from to to, replacing an existing to.
Error renameReplacing(const std::string& from, const std::string& to);

// The system's text for the last failed call (errno or GetLastError).
std::string lastSystemError();

}  // namespace qav
