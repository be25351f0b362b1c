/*
 * Checks the folding at the edges of the letter range and on non-ASCII and NUL bytes, and equality
 * in both argument orders.
 */
#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include "common/format.h"

namespace qav {
namespace {

TEST(AsciiCase, OnlyLatinLettersChange) {
    EXPECT_EQ(asciiUpper("n0call-7 wide1-1"), "N0CALL-7 WIDE1-1");
    // The characters ` and { lie just outside a-z, @ and [ just outside A-Z, so a bound off by one
    // would show here.
    EXPECT_EQ(asciiUpper("az`{@[AZ"), "AZ`{@[AZ");
    // UTF-8 bytes stay as they are, so the text stays valid.
    EXPECT_EQ(asciiUpper("n0c\xC3\xA4l \xC3\xBF"), "N0C\xC3\xA4L \xC3\xBF");
    // The explicit length 3 carries the view past the NUL; a bare literal would end after a.
    EXPECT_EQ(asciiUpper(std::string_view("a\0b", 3)), std::string("A\0B", 3));
}

TEST(AsciiCase, Equality) {
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"None / Select Radio", "nONE / select RADIO", true},
        {"", "", true},
        {"wide", "WIDE", true},
        {"WIDE", "WIDE1", false},
        {"`", "@", false},
        {"{", "[", false},
        {"\xC3\xA4", "\xC3\x84", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalIgnoringAsciiCase(c.a, c.b), c.equal) << quote(c.a) << " " << quote(c.b);
        EXPECT_EQ(equalIgnoringAsciiCase(c.b, c.a), c.equal) << quote(c.b) << " " << quote(c.a);
    }
}

}  // namespace
}  // namespace qav
