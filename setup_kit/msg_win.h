#pragma once
// The message box of the three small programs, which have no window of
// their own: no owner, the caption, the text and a style of box_style.h.

#include <string>

namespace qav {

// Shows the box and returns the identifier of the button pressed (kAnswerYes
// for Yes), 0 when no box could be shown. user32.dll is loaded by name on
// first use. A NUL byte in a text, which would end it early, shows as
// "<0x00>".
int msg(const std::string& caption, const std::string& text, unsigned style);

}  // namespace qav
