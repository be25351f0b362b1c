/*
 * Runs tables of inputs and expected texts through quote, formatDuration and visibleText, and
 * checks that format does not cut long output. A mismatch also prints the expected text, which
 * tells the row.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include "common/visible_text.h"

namespace qav {
namespace {

TEST(FormatTest, QuoteEscapesLikeAStringLiteral) {
    // The fields are std::string so that an input can hold a zero byte: the explicit length 3
    // keeps the leading one from ending the text.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"B_D", "\"B_D\""},
        {"", "\"\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\tb\r\n", "\"a\\tb\\r\\n\""},
        {std::string("\x00\x07\x7f", 3), "\"\\x00\\a\\x7f\""},
        {"N0C\xC3\x84L", "\"N0C\xC3\x84L\""},  // valid UTF-8 stays
        {"\xC3(\xFF", "\"\\xc3(\\xff\""},       // invalid bytes escaped
    };
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.out;
}

TEST(FormatTest, DurationsPrintWithTheirNaturalUnit) {
    using namespace std::chrono;
    // 62500 ms needs both a minute split off and a trimmed fraction, while 3600 s must keep its
    // zero minutes and seconds.
    struct Case {
        nanoseconds d;
        const char* out;
    } cases[] = {
        {nanoseconds(0), "0s"},         {milliseconds(80), "80ms"},   {milliseconds(1234), "1.234s"},
        {milliseconds(62500), "1m2.5s"}, {seconds(3600), "1h0m0s"},   {nanoseconds(750), "750ns"},
        {nanoseconds(1500), "1.5\xC2\xB5s"}, {milliseconds(-80), "-80ms"}, {seconds(2), "2s"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDuration(c.d), c.out) << c.out;
}

TEST(FormatTest, FormatHandlesLongOutput) {
    // Long enough to test the measuring pass: a shortened result or a leftover terminating zero
    // would make the comparison fail.
    std::string big(5000, 'x');
    EXPECT_EQ(format("%s-%d", big.c_str(), 7), big + "-7");
}

// The form expected here is <0xNN> with upper-case hex, also for carriage return and line feed,
// where quote writes \r and \n. A rejected sequence is shown one byte at a time.
TEST(VisibleTextTest, ControlAndInvalidBytesBecomeVisibleAndNothingIsLost) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {std::string("a\0b", 3), "a<0x00>b"},
        {"bell\x07 cr\r lf\n", "bell<0x07> cr<0x0D> lf<0x0A>"},
        {"\xC3\xA4 \xE2\x82\xAC", "\xC3\xA4 \xE2\x82\xAC"},
        {"\xFF\xC3", "<0xFF><0xC3>"},
        {"\xED\xA0\x80", "<0xED><0xA0><0x80>"},  // a UTF-16 surrogate is not text
    };
    for (const Case& c : cases) EXPECT_EQ(visibleText(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace qav
