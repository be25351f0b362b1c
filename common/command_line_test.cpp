/*
 * Compares quoted arguments and whole command lines with their exact expected text, and checks
 * that a NUL byte is refused.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "common/format.h"

namespace qav {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string arg;
        std::string want;
    } cases[] = {
        {"COM7", "COM7"},
        {"-m", "-m"},
        {"", "\"\""},
        {"COM7 -T 0.0.0.0", "\"COM7 -T 0.0.0.0\""},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"a\"b", "\"a\\\"b\""},
        {"\\\\.\\COM7", "\\\\.\\COM7"},
        {"a\\b c", "\"a\\b c\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"end \\", "\"end \\\\\""},
        {"end \\\\", "\"end \\\\\\\\\""},
        {"\"", "\"\\\"\""},
    };
    // In a\"b the one backslash before the quote becomes 1 * 2 + 1 = 3, while the trailing one in
    // "end \" becomes 2 because the closing quote follows. The COM port path stays bare, since
    // backslashes alone call for no quoting.
    for (const Case& c : cases) EXPECT_EQ(quoteWindowsArg(c.arg), c.want) << quote(c.arg);
}

TEST(WindowsCommandLine, ProgramThenArguments) {
    Result<std::string> line =
        windowsCommandLine("C:\\Program Files\\QAV\\Hamlib\\rigctld.exe", {"-m", "3087", "-r", "COM7 \"-t 80\""});
    ASSERT_TRUE(line.ok()) << line.Err.message();
    EXPECT_EQ(line.Value, "\"C:\\Program Files\\QAV\\Hamlib\\rigctld.exe\" -m 3087 -r \"COM7 \\\"-t 80\\\"\"");

    // Length 16 is COM7, the NUL and the 11 characters after it; without it the argument would end
    // at COM7 and be accepted.
    Result<std::string> nul = windowsCommandLine("rigctld.exe", {"-r", std::string("COM7\0 -T 0.0.0.0", 16)});
    EXPECT_EQ(nul.Err.message(), "argument \"COM7\\x00 -T 0.0.0.0\" holds a NUL byte");
}

}  // namespace
}  // namespace qav
