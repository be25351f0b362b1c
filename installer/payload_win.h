#pragma once
// The installer's payload: the ZIP archive of the installed files, built
// into the program's read-only data.

#include <string_view>

namespace qav {

std::string_view payloadArchive();

}  // namespace qav
