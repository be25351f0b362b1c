#include "common/trim_space.h"

#include <gtest/gtest.h>

#include "common/format.h"

namespace qav {
namespace {

TEST(TrimSpace, AsciiAndUnicodeSpacesAtEitherEnd) {
    struct Case {
        std::string_view text;
        std::string_view want;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  N0CALL  ", "N0CALL"},
        {"two  words", "two  words"},
        {"\xC2\xA0" "WIDE1-1\xC2\xA0", "WIDE1-1"},
        {"\xE3\x80\x80" "COM5\xE2\x80\xAF\r\n", "COM5"},
        {"\xE2\x80\x83\xC2\x85 \xE1\x9A\x80x\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\x9F", "x"},
        {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        // Zero-width space, U+FEFF and U+180E are not white space; a lone
        // continuation byte is no character at all.
        {"\xE2\x80\x8B" "x\xEF\xBB\xBF", "\xE2\x80\x8B" "x\xEF\xBB\xBF"},
        {"\xA0" "x" "\xA0", "\xA0" "x" "\xA0"},
        {"\xC3\xA0", "\xC3\xA0"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimSpace(c.text), c.want) << quote(c.text);
}

}  // namespace
}  // namespace qav
