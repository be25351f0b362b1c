#pragma once
// Numbers typed by the operator, read from the configuration file or sent by
// another program. The whole text must be the number: blanks around it are
// the caller's to trim, so each caller decides whether they are allowed.

#include <cstdint>
#include <string_view>

#include "common/error.h"

namespace qav {

// An optional sign ("+" or "-") followed by decimal digits only, within the
// 64-bit range. Fails with "<text quoted> is not a decimal integer" or
// "<text quoted> is out of range".
Result<int64_t> parseInteger(std::string_view text);

// A finite decimal number as a floating-point reader takes it: an optional
// sign, digits with an optional fraction ("48.5", ".5", "7.") and an
// optional exponent ("1e-3"). Infinity, not-a-number and hexadecimal forms
// are refused. Fails with "<text quoted> is not a decimal number" or
// "<text quoted> is out of range".
Result<double> parseDecimal(std::string_view text);

}  // namespace qav
