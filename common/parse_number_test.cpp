/*
 * Runs one table through parseInteger and one through parseDecimal. A row states either the value
 * to read or the exact error message, so the quoted input and the choice between a malformed and
 * an out-of-range number are both checked.
 */
#include "common/parse_number.h"

#include <gtest/gtest.h>

#include "common/format.h"

namespace qav {
namespace {

// The rows hold both ends of the 64-bit range and the first value above it. The last row is a view
// of explicit length 2, so its zero byte is part of the text and a reader that stopped there would
// accept it as 5.
TEST(ParseInteger, WholeTextOrAnError) {
    struct Case {
        std::string_view text;
        // Compared only when err is nullptr; the error rows put 0 here as a filler.
        int64_t want;
        const char* err;  // nullptr: reads as want
    } cases[] = {
        {"0", 0, nullptr},
        {"4800", 4800, nullptr},
        {"-9", -9, nullptr},
        {"+3", 3, nullptr},
        {"007", 7, nullptr},
        {"9223372036854775807", INT64_MAX, nullptr},
        {"-9223372036854775808", INT64_MIN, nullptr},
        {"9223372036854775808", 0, "\"9223372036854775808\" is out of range"},
        {"-99999999999999999999", 0, "\"-99999999999999999999\" is out of range"},
        {"", 0, "\"\" is not a decimal integer"},
        {"+", 0, "\"+\" is not a decimal integer"},
        {"-", 0, "\"-\" is not a decimal integer"},
        {"+-5", 0, "\"+-5\" is not a decimal integer"},
        {"++5", 0, "\"++5\" is not a decimal integer"},
        {"--5", 0, "\"--5\" is not a decimal integer"},
        {" 5", 0, "\" 5\" is not a decimal integer"},
        {"5 ", 0, "\"5 \" is not a decimal integer"},
        {"0 ok", 0, "\"0 ok\" is not a decimal integer"},
        {"1.0", 0, "\"1.0\" is not a decimal integer"},
        {"0x10", 0, "\"0x10\" is not a decimal integer"},
        {"1e3", 0, "\"1e3\" is not a decimal integer"},
        {"99999999999999999999x", 0, "\"99999999999999999999x\" is not a decimal integer"},
        {std::string_view("5\0", 2), 0, "\"5\\x00\" is not a decimal integer"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure report; the quotes and escapes make blanks and zero bytes
        // visible.
        SCOPED_TRACE(quote(c.text));
        Result<int64_t> r = parseInteger(c.text);
        if (c.err == nullptr) {
            // A row that should parse but does not ends the whole test, as its value would mean
            // nothing. A wrong value or message only marks a failure and lets the later rows run.
            ASSERT_TRUE(r.ok()) << r.Err.message();
            EXPECT_EQ(r.Value, c.want);
        } else {
            EXPECT_EQ(r.Err.message(), c.err);
        }
    }
}

// The refused rows include forms that other readers take, such as a decimal comma, infinity and
// hexadecimal: 0x1p3 fails because reading stops after the 0. 1e999 is well formed but too large,
// hence the range message, and 022.4 shows that a leading zero changes nothing.
TEST(ParseDecimal, WholeTextOrAnError) {
    struct Case {
        std::string_view text;
        double want;
        const char* err;  // nullptr: reads as want
    } cases[] = {
        {"4807.038", 4807.038, nullptr},
        {"-33.8568", -33.8568, nullptr},
        {"+151.2093", 151.2093, nullptr},
        {"022.4", 22.4, nullptr},
        {"0", 0.0, nullptr},
        {".5", 0.5, nullptr},
        {"7.", 7.0, nullptr},
        {"1e-3", 0.001, nullptr},
        {"-1.5E2", -150.0, nullptr},
        {"1e999", 0, "\"1e999\" is out of range"},
        {"", 0, "\"\" is not a decimal number"},
        {".", 0, "\".\" is not a decimal number"},
        {"+-1", 0, "\"+-1\" is not a decimal number"},
        {"1,5", 0, "\"1,5\" is not a decimal number"},
        {" 1.5", 0, "\" 1.5\" is not a decimal number"},
        {"1.5 ", 0, "\"1.5 \" is not a decimal number"},
        {"N", 0, "\"N\" is not a decimal number"},
        {"nan", 0, "\"nan\" is not a decimal number"},
        {"-inf", 0, "\"-inf\" is not a decimal number"},
        {"infinity", 0, "\"infinity\" is not a decimal number"},
        {"0x1p3", 0, "\"0x1p3\" is not a decimal number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quote(c.text));
        Result<double> r = parseDecimal(c.text);
        if (c.err == nullptr) {
            ASSERT_TRUE(r.ok()) << r.Err.message();
            // Allows a few units in the last place, so a row does not depend on the last bit of a
            // fraction such as 0.001.
            EXPECT_DOUBLE_EQ(r.Value, c.want);
        } else {
            EXPECT_EQ(r.Err.message(), c.err);
        }
    }
}

}  // namespace
}  // namespace qav
