/*
 * Checks the executable's path and folder against the test program on disk, and the joining rule
 * with each platform's own separator.
 */
#include "common/exe_dir.h"

#include <gtest/gtest.h>

#include "common/files.h"

namespace qav {
namespace {

TEST(ExeDirTest, IsTheFolderHoldingThisTestProgram) {
    std::string dir = exeDir();
    ASSERT_NE(dir, ".");
#ifdef _WIN32
    const char* self = "qav_core_tests.exe";
#else
    const char* self = "qav_core_tests";
#endif
    // fileSize gives -1 for a missing file, so a size above zero shows that the joined path names
    // a real one.
    EXPECT_GT(fileSize(joinPath(dir, self)), 0) << dir;
    EXPECT_EQ(exePath(), joinPath(dir, self));
}

TEST(ExeDirTest, JoinPathAddsOneSeparator) {
#ifdef _WIN32
    EXPECT_EQ(joinPath("C:\\QAV", "QAV_v1.0_BETA.cfg"), "C:\\QAV\\QAV_v1.0_BETA.cfg");
    EXPECT_EQ(joinPath("C:\\", "x"), "C:\\x");
#else
    EXPECT_EQ(joinPath("/opt/qav", "QAV_v1.0_BETA.cfg"), "/opt/qav/QAV_v1.0_BETA.cfg");
    EXPECT_EQ(joinPath("/", "x"), "/x");
#endif
    EXPECT_EQ(joinPath("", "x"), "x");
}

}  // namespace
}  // namespace qav
