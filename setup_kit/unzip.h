#pragma once
// Unpacking a ZIP archive held in memory below a folder.

#include <string>
#include <string_view>

#include "common/error.h"

namespace qav {

// Unpacks every entry in archive order: folder entries become folders,
// file entries files (their parent folders created first, an existing
// file truncated). An entry whose name archivePathSteps finds unsafe ends
// the unpacking with unsafeWhat + ": " + the name as stored, before
// anything of it is written; any other error ends it with that error. What
// earlier entries wrote stays.
Error unzipTo(std::string_view archive, const std::string& folder, const std::string& unsafeWhat);

}  // namespace qav
