#pragma once
#include <cstddef>
#include <string_view>

namespace qav {

// Length of the valid UTF-8 sequence starting at s[i] (1 for ASCII), or 0
// when the bytes there are not one: stray continuation bytes, overlong forms,
// surrogates, values past U+10FFFF and truncated sequences.
size_t utf8SequenceLength(std::string_view s, size_t i);

}  // namespace qav
