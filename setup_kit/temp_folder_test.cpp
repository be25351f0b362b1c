/*
 * Points the platform's temporary variable first at a missing folder, then at an existing one, and
 * checks the error and the path systemTempDir gives. The variable belongs to the whole process, so
 * TempVariable restores it at the end of each scope.
 */
#include "setup_kit/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/test_temp_folder.h"
#include "setup_kit/file_tree.h"

#ifdef _WIN32
#include <windows.h>

#include "common/wstr.h"
#endif

namespace qav {
namespace {

using ::testing::StartsWith;

// The variable the platform reads first for its temporary directory, set
// for one test and put back after it.
class TempVariable {
public:
#ifdef _WIN32
    static constexpr const char* kName = "TMP";
#else
    static constexpr const char* kName = "TMPDIR";
#endif
    explicit TempVariable(const std::string& value) {
        const char* old = std::getenv(kName);
        // Tells a variable that was unset from one that was empty, so that the destructor can
        // unset it again.
        had_ = old != nullptr;
        // Copied, because the set that follows may invalidate the pointer getenv returned.
        if (had_) old_ = old;
        set(value.c_str());
    }
    ~TempVariable() { set(had_ ? old_.c_str() : nullptr); }
    TempVariable(const TempVariable&) = delete;
    TempVariable& operator=(const TempVariable&) = delete;

private:
    static void set(const char* value) {
#ifdef _WIN32
        // Windows and the C runtime each keep an environment: this call changes the one the system
        // reads, _putenv_s the one getenv reads, where an empty value removes the variable.
        SetEnvironmentVariableW(wstr(kName).c_str(), value == nullptr ? nullptr : wstr(value).c_str());
        _putenv_s(kName, value == nullptr ? "" : value);
#else
        if (value == nullptr) unsetenv(kName);
        else setenv(kName, value, 1);
#endif
    }
    bool had_ = false;
    std::string old_;
};

TEST(SystemTempDir, AMissingTemporaryFolderIsAnErrorNotTheCurrentFolder) {
    TestTempFolder root;
    {
        // The inner scope puts the old value back before the second half sets its own.
        TempVariable missing(root.path("missing"));
        Result<std::string> dir = systemTempDir();
        EXPECT_FALSE(dir.ok()) << "got " << dir.Value;
        EXPECT_THAT(dir.Err.message(), StartsWith("temporary folder: "));
    }
    TempVariable present(root.root());
    Result<std::string> dir = systemTempDir();
    ASSERT_TRUE(dir.ok()) << dir.Err.message();
    // The platform may end the path with a separator, which would make the comparison fail.
    std::string got = dir.Value;
    while (!got.empty() && (got.back() == '\\' || got.back() == '/')) got.pop_back();
    EXPECT_EQ(fsPath(got), fsPath(root.root()));
}

}  // namespace
}  // namespace qav
