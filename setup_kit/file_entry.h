#pragma once
// What a path names, looked at without going through a link. A link of any
// kind (a symbolic link; on Windows every reparse point, junctions
// included) is a kind of its own, so that a walk, a copy or a removal never
// reaches through it into a folder somewhere else.

#include <string>

#include "common/error.h"

namespace qav {

enum class EntryKind { Missing, File, Folder, Link };

// Fails only when the path is there but cannot be examined.
Result<EntryKind> entryKind(const std::string& path);

// Removes the link itself, never what it points at.
Error removeLink(const std::string& path);

}  // namespace qav
