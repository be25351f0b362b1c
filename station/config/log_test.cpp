/*
 * Checks the diagnostic log through the file it writes: the stamp, the escaping, whole lines from
 * several threads, rotation at the size limit and silence on failure. Most tests log to a file in
 * a temporary folder and measure it by the fixed 19-character stamp and the space after it. The
 * last test puts captures in place of the file and checks that they nest.
 */
#include "station/config/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "common/exe_dir.h"
#include "common/files.h"
#include "station/config/local_time.h"
#include "common/test_temp_folder.h"

namespace qav {
namespace {

// Matches the stamp and its space at the start of the text, 20 characters in all.
const std::regex kStampedLine(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");

// The inverse of localTime, so expected texts hold in any time zone.
std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies; 0 would claim
    // standard time and could shift a summer moment by an hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t now() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

std::string contentOf(const std::string& path) {
    Result<std::string> r = readFile(path);
    EXPECT_TRUE(r.ok()) << r.Err.message();
    return r.Value;
}

// A file of exactly size bytes, made without writing them one by one.
void makeFileOfSize(const std::string& path, int64_t size) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    // Seeking to the last position and writing one byte sets the length, so size must be at least
    // 1.
    out.seekp(size - 1);
    out.put('x');
    ASSERT_TRUE(out.good());
    out.close();
    ASSERT_EQ(fileSize(path), size);
}

TEST(LogTimestamp, LocalTimeZeroPadded) {
    EXPECT_EQ(localTimestamp(localMoment(2024, 3, 7, 9, 5, 2)), "2024-03-07 09:05:02");
    EXPECT_EQ(localTimestamp(localMoment(1999, 12, 31, 23, 59, 59)), "1999-12-31 23:59:59");
}

class LogFile : public ::testing::Test {
protected:
    TestTempFolder folder_;
    std::string path_ = folder_.path("QAV_v1.0_BETA.log");
    // Members are initialised in the order they are declared, so folder_ and path_ have to stand
    // before log_.
    DiagnosticLog log_{path_};
};

TEST_F(LogFile, FirstCallCreatesTheFileAndLaterCallsAppend) {
    std::time_t before = now();
    log_.text("first");
    log_.text("second\r\nspread over two lines");
    std::time_t after = now();

    std::string text = contentOf(path_);
    std::set<std::string> stamps;
    // The clock may tick between the two readings, so the stamp of any second from before to after
    // is accepted.
    for (std::time_t t = before; t <= after; ++t) stamps.insert(localTimestamp(t));
    const size_t kStamp = 19;
    ASSERT_GT(text.size(), kStamp);
    EXPECT_EQ(stamps.count(text.substr(0, kStamp)), 1u) << text;

    size_t second = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(kStamp, second - kStamp), " first\r\n");
    EXPECT_TRUE(std::regex_search(text.substr(second), kStampedLine));
    // Control bytes cannot start a line of their own.
    EXPECT_EQ(text.substr(second + kStamp), " second<0x0D><0x0A>spread over two lines\r\n");
}

// Each thread repeats one letter 200 times, so a line mixed from two appends equals neither
// message.
TEST_F(LogFile, LinesFromTwoThreadsStayWhole) {
    const int kLines = 300;
    std::string a(200, 'a'), b(200, 'b');
    std::thread first([&] {
        for (int i = 0; i < kLines; ++i) log_.text(a);
    });
    std::thread second([&] {
        for (int i = 0; i < kLines; ++i) log_.text(b);
    });
    first.join();
    second.join();

    std::string text = contentOf(path_);
    int countA = 0, countB = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        std::string line = text.substr(pos, end - pos);
        ASSERT_TRUE(std::regex_search(line, kStampedLine)) << line;
        // Skips the 19 characters of the stamp and the space.
        std::string message = line.substr(20);
        if (message == a) ++countA;
        else if (message == b) ++countB;
        else ADD_FAILURE() << "mixed line: " << line;
        pos = end + 2;
    }
    EXPECT_EQ(countA, kLines);
    EXPECT_EQ(countB, kLines);
}

TEST_F(LogFile, OversizedFileMovesAsideAndTheNewFileHoldsOnlyTheNewLine) {
    // With an older ".1" already there, the rotation has to replace it, not just rename into a
    // free place.
    ASSERT_FALSE(appendToFile(path_ + ".1", "an older rotation").failed());
    makeFileOfSize(path_, kLogRotateBytes + 1);

    log_.text("after rotation");

    // The size is that of the moved file, so the older rotation is gone.
    EXPECT_EQ(fileSize(path_ + ".1"), kLogRotateBytes + 1);
    std::string text = contentOf(path_);
    EXPECT_TRUE(std::regex_search(text, kStampedLine));
    EXPECT_EQ(text.substr(19), " after rotation\r\n");
}

TEST_F(LogFile, FileAtTheLimitIsNotRotated) {
    makeFileOfSize(path_, kLogRotateBytes);
    log_.text("still here");
    // fileSize gives -1 for a file that does not exist: no rotation took place.
    EXPECT_EQ(fileSize(path_ + ".1"), -1);
    // The stamp takes 19 bytes, and " still here\r\n" takes 1 + 10 + 2 = 13.
    EXPECT_EQ(fileSize(path_), kLogRotateBytes + 19 + 13);
}

TEST_F(LogFile, FailedRotationStillAppendsTheLine) {
    // A folder holding a file cannot be replaced by a rename on any platform.
    std::filesystem::create_directory(std::filesystem::u8path(path_ + ".1"));
    ASSERT_FALSE(appendToFile(joinPath(path_ + ".1", "keep"), "x").failed());
    makeFileOfSize(path_, kLogRotateBytes + 1);

    log_.text("kept");

    const std::string tail = " kept\r\n";
    // The old bytes are all still there, followed by the 19-byte stamp and the 7-byte tail.
    ASSERT_EQ(fileSize(path_), kLogRotateBytes + 1 + 19 + static_cast<int64_t>(tail.size()));
    std::string text = contentOf(path_);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(path_ + ".1")));
}

TEST_F(LogFile, MissingFolderLosesTheLineQuietly) {
    std::string path = joinPath(folder_.path("no such folder"), "QAV_v1.0_BETA.log");
    DiagnosticLog lost(path);
    lost.text("lost");
    EXPECT_EQ(fileSize(path), -1);
    // Another log still writes after the failed one.
    log_.text("next");
    EXPECT_EQ(contentOf(path_).substr(19), " next\r\n");
}

TEST(LogLine, FormatsPrintfStyleIntoTheLogBesideTheProgram) {
    EXPECT_EQ(logPath(), joinPath(exeDir(), "QAV_v1.0_BETA.log"));
    // Other test processes may share this file, so look for a line of our own.
    std::string marker = "log-line-test " + std::to_string(std::random_device{}());
    DiagnosticLog log(logPath());
    log.line("%s %d %5.2f %%", marker.c_str(), 42, 1.5);
    std::string text = contentOf(logPath());
    size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Without 20 characters before the marker, at - 20 would wrap around, as size_t is unsigned.
    ASSERT_GE(at, 20u);
    EXPECT_TRUE(std::regex_search(text.substr(at - 20), kStampedLine));
    // The width 5 pads 1.50 with a space, hence two spaces after 42.
    EXPECT_EQ(text.substr(at, text.find("\r\n", at) + 2 - at), marker + " 42  1.50 %\r\n");
}

TEST(LogCapture, TakesTheMessagesWhileItLivesAndNestsInOrder) {
    const std::string marker = "captured " + std::to_string(std::random_device{}());
    TestTempFolder folder;
    const std::string path = folder.path("QAV_v1.0_BETA.log");
    DiagnosticLog log(path);
    {
        LogCapture outer(log);
        log.line("to %s", "outer");
        log.text(marker);
        {
            LogCapture inner(log);
            // The explicit length carries the string past its inner zero byte; the 12 bytes are
            // the 11 spelled out and the literal's closing zero.
            log.text(std::string("raw\0bytes\r\n", 12));
            EXPECT_EQ(inner.lines(), std::vector<std::string>{std::string("raw\0bytes\r\n", 12)});
        }
        log.line("outer again");
        // The inner capture took the raw message alone, and its end handed the log back to the
        // outer one.
        EXPECT_EQ(outer.lines(), (std::vector<std::string>{"to outer", marker, "outer again"}));
        EXPECT_TRUE(outer.contains("again"));
        EXPECT_FALSE(outer.contains("raw"));
    }
    // Captured lines never reach the file.
    EXPECT_EQ(fileSize(path), -1);
}

}  // namespace
}  // namespace qav
