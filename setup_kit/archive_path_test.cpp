#include "setup_kit/archive_path.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

using Steps = std::vector<std::string>;

TEST(ArchivePathSteps, SafeNamesLandBelowTheFolder) {
    const struct {
        const char* Name;
        Steps Want;
    } cases[] = {
        {"a.txt", {"a.txt"}},
        {"hamlib-w64-4.7.2/bin/rigctld.exe", {"hamlib-w64-4.7.2", "bin", "rigctld.exe"}},
        {"top\\bin\\x.dll", {"top", "bin", "x.dll"}},
        {"top/", {"top"}},
        {"a//b/./c", {"a", "b", "c"}},
        {"a/b/../c", {"a", "c"}},
        {"a/..", {}},
        {"./", {}},
        {"long name with blanks.txt", {"long name with blanks.txt"}},
        {"a.b/..c", {"a.b", "..c"}},
        {"bin/console.dll", {"bin", "console.dll"}},
        {"COM10.txt", {"COM10.txt"}},
        {"nulls/x", {"nulls", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<Steps> got = archivePathSteps(c.Name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.Want);
    }
}

TEST(ArchivePathSteps, NamesThatWouldLeaveTheFolderAreUnsafe) {
    for (const std::string& name : std::vector<std::string>{
             "", "..", "../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\b\\..\\..\\..\\evil.txt", "/evil.txt",
          "\\evil.txt", "\\\\server\\share\\evil.txt", "C:/evil.txt", "C:evil.txt", "c:\\evil.txt", "ok.txt:stream",
          "a/.. /evil.txt", "a/ ../evil.txt", ".../evil.txt", "a/. ./evil.txt", std::string("a\0/../../x", 10), "CON", "bin/nul.txt",
          "Aux.dll", "lib\\com1", "LPT9.log", "prn .txt", "conout$"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(archivePathSteps(name).has_value());
    }
}

}  // namespace
}  // namespace qav
