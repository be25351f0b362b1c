#pragma once
// Received text made safe to show: bytes from the air may hold NUL, control
// characters or invalid UTF-8. Every such byte becomes "<0xNN>" (upper-case
// hex) and valid UTF-8 stays as it is, so nothing is dropped or truncated
// and the raw bytes can be read back from what is shown.

#include <string>
#include <string_view>

namespace qav {

std::string visibleText(std::string_view raw);

// For one-line records such as the diagnostic log: only the control bytes
// (0x00-0x1F, 0x7F) become "<0xNN>", so received text can never start a
// line of its own; every other byte stays as it is.
std::string visibleControls(std::string_view raw);

}  // namespace qav
