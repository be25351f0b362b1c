#include "setup_kit/powershell.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

TEST(PsQuote, EveryQuoteThatEndsASingleQuotedStringIsDoubled) {
    const struct {
        const char* Value;
        const char* Quoted;
    } cases[] = {
        {"C:\\Users\\Ann", "C:\\Users\\Ann"},
        {"C:\\Users\\O'Brien", "C:\\Users\\O''Brien"},
        {"C:\\Users\\O\u2019Brien", "C:\\Users\\O\u2019\u2019Brien"},
        {"\u2018a\u2019 \u201Ab\u201B", "\u2018\u2018a\u2019\u2019 \u201A\u201Ab\u201B\u201B"},
        // A folder name crafted to end the string and run a command.
        {"x\u2019; Start-Process calc; \u2019", "x\u2019\u2019; Start-Process calc; \u2019\u2019"},
        // Neighbours of the quotes in UTF-8 and double quotes stay as they are.
        {"\u201C\u201D\u2017\u201C\u00E9\"", "\u201C\u201D\u2017\u201C\u00E9\""},
        {"''", "''''"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(psQuote(c.Value), c.Quoted) << c.Value;
}

}  // namespace
}  // namespace qav
