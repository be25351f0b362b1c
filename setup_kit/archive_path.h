#pragma once
// Where an archive entry lands below the folder it is unpacked into, by the
// rules of Windows paths: slash and backslash both separate steps, "." steps
// are dropped and ".." steps climb back. A name that would land outside the
// folder is unsafe: one that climbs above it, an absolute name, one with a
// drive letter or any other colon (which would also name an alternate data
// stream), a NUL byte, a step of dots and blanks only that Windows would
// shorten into a climb, or a step that Windows takes for a device (CON,
// NUL, COM1, LPT1 and the like, with any extension).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

// The steps below the folder, none of them empty, "." or ".."; an empty
// list for a name that is the folder itself; nothing when the name is unsafe.
std::optional<std::vector<std::string>> archivePathSteps(std::string_view name);

}  // namespace qav
