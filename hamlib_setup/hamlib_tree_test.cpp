#include "hamlib_setup/hamlib_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/test_link.h"

namespace qav {
namespace {

using ::testing::ElementsAre;

// A runtime whose folder holds a link back up to itself and a link to a
// folder elsewhere: the copy takes the files and neither link.
TEST(CopyDir, FolderLinksAreLeftOutSoALoopEnds) {
    TestTempFolder root;
    std::string runtime = root.path("runtime");
    std::string elsewhere = root.path("elsewhere");
    ASSERT_FALSE(makeFolders(joinPath(runtime, "share")));
    ASSERT_FALSE(makeFolders(elsewhere));
    ASSERT_FALSE(writeFile(joinPath(runtime, "rigctld.exe"), "rigctld"));
    ASSERT_FALSE(writeFile(joinPath(joinPath(runtime, "share"), "rigs.txt"), "rigs"));
    ASSERT_FALSE(writeFile(joinPath(elsewhere, "big.bin"), "not Hamlib's"));
    ASSERT_TRUE(makeLink(runtime, joinPath(joinPath(runtime, "share"), "loop")));
    ASSERT_TRUE(makeLink(elsewhere, joinPath(runtime, "other")));

    std::string target = root.path("target");
    EXPECT_FALSE(copyDir(runtime, target));
    std::vector<std::string> copied;
    walkTree(target, [&](const WalkEntry& e) {
        std::string relative = e.Relative;
        for (char& c : relative) c = c == '\\' ? '/' : c;
        copied.push_back(relative + (e.IsFolder ? "/" : ""));
        return Walk::Continue;
    });
    EXPECT_THAT(copied, ElementsAre("/", "rigctld.exe", "share/", "share/rigs.txt"));
    EXPECT_EQ(readFile(joinPath(target, "rigctld.exe")).Value, "rigctld");
}

// Wine shows a Unix link to a file as the file itself: only natively is
// this a link.
#ifndef _WIN32
TEST(CopyDir, AFileLinkIsCopiedAsTheFile) {
    TestTempFolder root;
    std::string runtime = root.path("runtime");
    ASSERT_FALSE(makeFolders(runtime));
    ASSERT_FALSE(writeFile(root.path("shared.dll"), "the DLL's bytes"));
    ASSERT_TRUE(makeLink(root.path("shared.dll"), joinPath(runtime, "libhamlib-4.dll")));
    std::string target = root.path("target");
    EXPECT_FALSE(copyDir(runtime, target));
    EXPECT_TRUE(isRegularFile(joinPath(target, "libhamlib-4.dll")));
    EXPECT_EQ(entryKind(joinPath(target, "libhamlib-4.dll")).Value, EntryKind::File);
    EXPECT_EQ(readFile(joinPath(target, "libhamlib-4.dll")).Value, "the DLL's bytes");
}
#endif

}  // namespace
}  // namespace qav
