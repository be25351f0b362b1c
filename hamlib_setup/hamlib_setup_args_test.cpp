/*
 * Runs parseArgs over a table of argument lists and checks both fields of each result against the
 * default D\Hamlib.
 */
#include "hamlib_setup/hamlib_setup_args.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

// The row with C:\a followed by an empty target expects the default, because the later value
// clears the earlier one. Inner quotes stay, since only the ends are stripped.
TEST(HamlibSetupArgs, TargetAndSilentInAnyCaseAndOrder) {
    const struct {
        std::vector<std::string> Args;
        std::string Target;
        bool Silent;
    } cases[] = {
        {{}, "D\\Hamlib", false},
        {{"--SILENT"}, "D\\Hamlib", true},
        {{"--TARGET=  \"C:\\Program Files\\QAV\\Hamlib\"  "}, "C:\\Program Files\\QAV\\Hamlib", false},
        {{"--Target=C:\\a", "--silent", "--target=\"\"C:\\b\"\""}, "C:\\b", true},
        {{"--target=C:\\a", "--target="}, "D\\Hamlib", false},
        {{"--target=\"\"\""}, "D\\Hamlib", false},
        {{"/silent", "-target=C:\\x", "--targetC:\\y", "extra"}, "D\\Hamlib", false},
        {{"--target=C:\\with \"inner\" quotes"}, "C:\\with \"inner\" quotes", false},
    };
    for (const auto& c : cases) {
        HamlibSetupArgs got = parseArgs(c.Args, "D\\Hamlib");
        EXPECT_EQ(got.Target, c.Target);
        EXPECT_EQ(got.Silent, c.Silent);
    }
}

}  // namespace
}  // namespace qav
