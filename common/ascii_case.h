#pragma once
// Upper case for the texts the station compares or sends as typed by the
// operator: callsigns, paths, port names, keywords. Only a-z change; bytes
// of UTF-8 sequences are never touched, so a text stays valid UTF-8.

#include <string>
#include <string_view>

namespace qav {

std::string asciiUpper(std::string_view text);

// Whether a and b are the same text once both are upper-cased as above.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace qav
