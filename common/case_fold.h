#pragma once
// Comparing names ignoring letter case the way Unicode defines it for
// single characters (simple case folding), so "Mikrofon (ÄUDIO)" matches
// "mikrofon (äudio)" and a Greek or Cyrillic device name matches its
// capitalised form.

#include <string_view>

namespace qav {

// The simple case folding of one code point (itself when it has none).
char32_t simpleCaseFold(char32_t c);

// Equal after simple case folding, code point by code point. Bytes that are
// not valid UTF-8 compare as themselves.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace qav
