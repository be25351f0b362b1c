/*
 * Reads a whole text as a number with std::from_chars, which ignores the locale and skips no
 * blanks. Both public functions go through parseWhole, which quotes the original text in its
 * errors, plus sign included.
 */
#include "common/parse_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/format.h"

namespace qav {

namespace {

// from_chars takes a leading "-" but not a "+"; the "+" is dropped here,
// and a sign after it ("+-5") stays a fault.
std::string_view withoutPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // The empty view makes parseWhole fail; from_chars alone would read what is left of "+-5"
        // as -5.
        if (!text.empty() && text.front() == '-') return std::string_view();
    }
    return text;
}

template <class Number>
Result<Number> parseWhole(std::string_view text, const char* kind) {
    std::string_view digits = withoutPlus(text);
    Number value{};
    // Starts as a failure, so an empty text, which never reaches from_chars, is reported as not a
    // number.
    std::from_chars_result r{digits.data(), std::errc::invalid_argument};
    if (!digits.empty()) r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range counts only when the whole text had the form of a number: 99999999999999999999x
    // stops at the x and gets the other message.
    if (r.ec == std::errc::result_out_of_range && r.ptr == digits.data() + digits.size())
        return Error::fail(format("%s is out of range", quote(text).c_str()));
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return Error::fail(format("%s is not a %s", quote(text).c_str(), kind));
    return value;
}

}  // namespace

Result<int64_t> parseInteger(std::string_view text) { return parseWhole<int64_t>(text, "decimal integer"); }

Result<double> parseDecimal(std::string_view text) {
    Result<double> r = parseWhole<double>(text, "decimal number");
    // from_chars accepts "inf" and "nan", so they are turned away here.
    if (r.ok() && !std::isfinite(r.Value)) return Error::fail(format("%s is not a decimal number", quote(text).c_str()));
    return r;
}

}  // namespace qav
