#include "setup_kit/file_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "setup_kit/file_entry.h"
#include "setup_kit/temp_folder.h"
#include "setup_kit/test_link.h"

namespace qav {
namespace {

using ::testing::ElementsAre;

// An operator's folder outside the tree, reached from inside it through a
// link, and a link back up that would make a loop for anything that
// followed it.
class LinkedTree : public ::testing::Test {
protected:
    LinkedTree() {
        EXPECT_FALSE(makeFolders(joinPath(outside, "inner")));
        EXPECT_FALSE(writeFile(joinPath(outside, "precious.txt"), "keep me"));
        EXPECT_FALSE(writeFile(joinPath(joinPath(outside, "inner"), "deep.txt"), "keep me too"));
        EXPECT_FALSE(makeFolders(joinPath(tree, "sub")));
        EXPECT_FALSE(writeFile(joinPath(joinPath(tree, "sub"), "own.txt"), "mine"));
        EXPECT_TRUE(makeLink(outside, joinPath(tree, "Data")));
        EXPECT_TRUE(makeLink(tree, joinPath(joinPath(tree, "sub"), "loop")));
    }
    void outsideIsWhole() const {
        EXPECT_EQ(readFile(joinPath(outside, "precious.txt")).Value, "keep me");
        EXPECT_EQ(readFile(joinPath(joinPath(outside, "inner"), "deep.txt")).Value, "keep me too");
    }

    TestTempFolder root;
    std::string outside = root.path("outside");
    std::string tree = root.path("tree");
};

TEST_F(LinkedTree, TheWalkVisitsLinksWithoutEnteringThem) {
    std::vector<std::string> seen;
    walkTree(tree, [&](const WalkEntry& e) {
        EXPECT_FALSE(e.Err) << e.Path << ": " << e.Err.message();
        seen.push_back(e.Relative + (e.IsLink ? " link" : e.IsFolder ? " folder" : " file"));
        return Walk::Continue;
    });
    EXPECT_THAT(seen, ElementsAre(" folder", "Data link", "sub folder",
                                  joinPath("sub", "loop") + " link", joinPath("sub", "own.txt") + " file"));
}

TEST_F(LinkedTree, RemovingTheTreeRemovesTheLinksAndNotWhatTheyPointAt) {
    Error removed = removeTree(tree);
    outsideIsWhole();
    if (folderLinksStayWhenRemoved()) {
        EXPECT_TRUE(removed);
        EXPECT_EQ(entryKind(joinPath(tree, "Data")).Value, EntryKind::Link);
        EXPECT_EQ(entryKind(joinPath(joinPath(tree, "sub"), "own.txt")).Value, EntryKind::Missing);
        return;
    }
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_EQ(entryKind(tree).Value, EntryKind::Missing);
}

TEST_F(LinkedTree, ALinkRemovedByItselfLeavesItsTarget) {
    Error removed = removeTree(joinPath(tree, "Data"));
    outsideIsWhole();
    EXPECT_TRUE(isRegularFile(joinPath(joinPath(tree, "sub"), "own.txt")));
    if (folderLinksStayWhenRemoved()) {
        EXPECT_THAT(removed.message(), ::testing::StartsWith("remove " + joinPath(tree, "Data") + ": "));
        EXPECT_EQ(entryKind(joinPath(tree, "Data")).Value, EntryKind::Link);
        return;
    }
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_EQ(entryKind(joinPath(tree, "Data")).Value, EntryKind::Missing);
}

TEST_F(LinkedTree, ATemporaryFolderGoesWithoutWhatItsLinksPointAt) {
    std::string made;
    {
        Result<TempFolder> temp = TempFolder::create(root.root(), "work-");
        ASSERT_TRUE(temp.ok()) << temp.Err.message();
        made = temp.Value.path();
        ASSERT_TRUE(makeLink(outside, joinPath(made, "Data")));
    }
    outsideIsWhole();
    EXPECT_EQ(entryKind(made).Value, folderLinksStayWhenRemoved() ? EntryKind::Folder : EntryKind::Missing);
}

TEST(FileTree, RemovingAMissingPathIsNoErrorAndAFileGoes) {
    TestTempFolder root;
    EXPECT_FALSE(removeTree(root.path("nothing")));
    ASSERT_FALSE(writeFile(root.path("file.txt"), "x"));
    EXPECT_FALSE(removeTree(root.path("file.txt")));
    EXPECT_EQ(entryKind(root.path("file.txt")).Value, EntryKind::Missing);
}

}  // namespace
}  // namespace qav
