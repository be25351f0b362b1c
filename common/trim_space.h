#pragma once
#include <string_view>

namespace qav {

// text without leading and trailing white space: the ASCII spaces (space,
// tab, CR, LF, vertical tab, form feed) and the other Unicode spaces written
// in UTF-8 (NEL, no-break space, the U+2000 block, line and paragraph
// separators, ideographic space and their kin).
std::string_view trimSpace(std::string_view text);

}  // namespace qav
