/*
 * Checks unzipTo and ZipArchive against fixture archives, both well formed and deliberately wrong.
 * Good archives must unpack to the same tree as the expected folder, compared as a map from
 * relative path to content. Bad ones must produce an exact error message, so a refusal for another
 * reason also fails the test. The last test damages a good archive at random and checks that
 * whatever can still be read is real content. Each unpacking goes into a temporary folder of its
 * own, so one case's files can't satisfy another's check.
 */
#include "setup_kit/zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "common/files.h"
#include "common/test_temp_folder.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/unzip.h"

namespace qav {
namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. When a fixture
// can't be read, the test is marked failed but carries on with whatever Value holds.
std::string fixture(const std::string& name) {
    Result<std::string> data = readFile(joinPath(QAV_ZIP_FIXTURES, name));
    EXPECT_TRUE(data.ok()) << data.Err.message();
    return data.Value;
}

// Every file below root by its path relative to root; folders as "/".
std::map<std::string, std::string> treeOf(const std::string& root) {
    // A folder is stored with the content "/", which tells an empty folder from an empty file when
    // two trees are compared.
    std::map<std::string, std::string> tree;
    walkTree(root, [&](const WalkEntry& e) {
        // The walk reports the root itself with an empty relative path; it is left out so that
        // trees under different roots compare equal.
        if (e.Relative.empty()) return Walk::Continue;
        std::string relative = e.Relative;
        // Separators are made uniform so that the keys match the forward slashes used in the tests
        // on every platform.
        for (char& c : relative) c = c == '\\' ? '/' : c;
        tree[relative] = e.IsFolder ? "/" : readFile(e.Path).Value;
        return Walk::Continue;
    });
    return tree;
}

TEST(Unzip, WellFormedArchivesUnpackToTheirTree) {
    std::map<std::string, std::string> want = treeOf(joinPath(QAV_ZIP_FIXTURES, "expected"));
    // Guards the comparison below: an expected folder that is missing or incomplete stops the test
    // here instead of serving as the reference.
    ASSERT_EQ(want.size(), 7u);
    // Stored and deflated entries, data descriptors, ZIP64 fields, and a
    // comment holding the end record's signature.
    for (const char* name : {"good.zip", "descriptor.zip", "zip64.zip", "comment.zip"}) {
        SCOPED_TRACE(name);
        TestTempFolder folder;
        std::string archive = fixture(name);
        Error err = unzipTo(archive, folder.root(), "unsafe ZIP path");
        // An Error counts as true when it holds a failure, so ASSERT_FALSE means success here and
        // for makeFolders below.
        ASSERT_FALSE(err) << err.message();
        // zip64.zip has no folder entries: its folders come from its files.
        EXPECT_EQ(treeOf(folder.root()), want);
    }
}

TEST(Unzip, UnsafeNamesAreRefusedAndNothingLandsOutside) {
    // Name is the entry name as the archive spells it. The error has to quote it unchanged,
    // backslashes and blanks included.
    const struct {
        const char* File;
        const char* Name;
    } cases[] = {
        {"unsafe-parent.zip", "../evil.txt"},
        {"unsafe-backslash-parent.zip", "..\\evil.txt"},
        {"unsafe-nested-climb.zip", "a/b/../../../evil.txt"},
        {"unsafe-absolute.zip", "/evil.txt"},
        {"unsafe-backslash-absolute.zip", "\\evil.txt"},
        {"unsafe-drive.zip", "C:/evil.txt"},
        {"unsafe-drive-relative.zip", "C:evil.txt"},
        {"unsafe-stream.zip", "ok.txt:hidden"},
        {"unsafe-dots-and-blanks.zip", "a/.. /evil.txt"},
        {"unsafe-three-dots.zip", ".../evil.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TestTempFolder outer;
        // The target sits one level below a watched folder, so an entry that climbs out becomes
        // visible in treeOf(outer.root()). For example a/b/../../../evil.txt goes two down and
        // three up, and would land beside target.
        std::string target = outer.path("target");
        ASSERT_FALSE(makeFolders(target));
        std::string archive = fixture(c.File);
        Error err = unzipTo(archive, target, "unsafe ZIP path");
        EXPECT_EQ(err.message(), std::string("unsafe ZIP path: ") + c.Name);
        // The safe entry before it was written; nothing else anywhere.
        std::map<std::string, std::string> want = {{"target", "/"}, {"target/ok.txt", "fine\r\n"}};
        EXPECT_EQ(treeOf(outer.root()), want);
    }
}

TEST(ZipArchive, ArchivesThatLieAreRefused) {
    // The limits are tested closely: 64 MiB is 67108864 bytes, and entry-too-large.zip states one
    // byte more. Entry names appear in quotes in the messages, except where the limit concerns the
    // whole archive.
    const struct {
        const char* File;
        const char* Error;
    } cases[] = {
        {"lie-size-larger.zip", "zip: entry \"data.txt\": content is shorter than its stated size"},
        {"lie-size-smaller.zip", "zip: entry \"data.txt\": content is longer than its stated size"},
        {"lie-local-size.zip", "zip: entry \"data.txt\": local header sizes differ from the central directory"},
        {"lie-compressed-size.zip", "zip: entry \"data.txt\": content lies outside the archive"},
        {"bad-crc.zip", "zip: entry \"data.txt\": checksum error"},
        {"bad-method.zip", "zip: entry \"data.txt\": unsupported compression method 12"},
        {"encrypted.zip", "zip: entry \"data.txt\": encrypted entries are not supported"},
        {"folder-with-data.zip", "zip: entry \"dir/\": a folder entry holds data"},
        {"entry-too-large.zip",
         "zip: entry \"data.txt\": unpacks to 67108865 bytes, more than the limit of 64 MiB"},
        {"bomb.zip", "zip: entry \"zeros.bin\": content is longer than its stated size"},
        {"total-too-large.zip", "zip: the archive unpacks to more than the limit of 1024 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TestTempFolder folder;
        std::string archive = fixture(c.File);
        EXPECT_EQ(unzipTo(archive, folder.root(), "unsafe ZIP path").message(), c.Error);
    }
}

TEST(ZipArchive, TruncatedArchivesAreNotArchives) {
    std::string archive = fixture("good.zip");
    // Tries the lengths 0, 7, 14 and so on, each shorter than the whole file. The empty input is
    // included and must give the same error as the rest. The step of 7 keeps the number of runs
    // down while still cutting at varied places.
    for (size_t size = 0; size < archive.size(); size += 7) {
        SCOPED_TRACE(size);
        Result<ZipArchive> zip = ZipArchive::open(std::string_view(archive).substr(0, size));
        EXPECT_EQ(zip.Err.message(), "zip: not a valid zip file");
    }
}

// Random damage to a good archive, from a fixed seed: the reader either
// refuses an entry or returns exactly one of the archive's real contents,
// and unpacking never writes outside its folder.
TEST(ZipArchive, RandomlyDamagedArchivesAreRefusedOrReadExactly) {
    const std::string good = fixture("good.zip");
    Result<ZipArchive> original = ZipArchive::open(good);
    ASSERT_TRUE(original.ok());
    // Contents are kept without their names, because damage may change a name while the data stays
    // intact. An entry read later passes if its bytes equal one of these.
    std::vector<std::string> contents;
    for (const ZipEntry& e : original.Value.entries()) contents.push_back(original.Value.read(e).Value);

    // The output of mt19937 is fixed by the C++ standard, and the code below reduces it with %
    // instead of library distributions, whose results differ between implementations. A failing
    // round can therefore be repeated from the seed and round number in the trace.
    const uint32_t seed = 20240501;
    std::mt19937 random(seed);
    // Counts entries read, while refused counts both archives that don't open and single entries
    // that don't read. One round can add several to either.
    int readBack = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
        std::string damaged = good;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            size_t at = random() % damaged.size();
            // About one change in three flips a single bit, which leaves a field close to its old
            // value; the others overwrite the whole byte, possibly with the value it had.
            damaged[at] = static_cast<char>(random() % 3 == 0 ? damaged[at] ^ (1 << (random() % 8)) : random());
        }
        // About one round in five also cuts the end off, leaving between 0 and size - 1 bytes.
        if (random() % 5 == 0) damaged.resize(random() % damaged.size());
        Result<ZipArchive> zip = ZipArchive::open(damaged);
        if (!zip.ok()) {
            ++refused;
            continue;
        }
        for (const ZipEntry& e : zip.Value.entries()) {
            Result<std::string> content = zip.Value.read(e);
            if (!content.ok()) {
                ++refused;
                continue;
            }
            ++readBack;
            EXPECT_NE(std::find(contents.begin(), contents.end(), content.Value), contents.end());
        }
        // Unpacking touches the disk, so it runs only on every twentieth round, and only when the
        // archive still opened, since the continue above skips the others.
        if (round % 20 == 0) {
            TestTempFolder outer;
            std::string target = outer.path("target");
            ASSERT_FALSE(makeFolders(target));
            (void)unzipTo(damaged, target, "unsafe ZIP path");  // refused or not, nothing may land outside
            std::vector<std::string> names = listFolder(outer.root()).Value;
            // Only the names directly below outer matter here; what was unpacked inside target
            // before a refusal may be anything.
            EXPECT_EQ(names, std::vector<std::string>{"target"});
        }
    }
    // The damage hits both headers and data often enough to exercise both.
    EXPECT_GT(readBack, 1000);
    // Without these two bounds the test could pass with nearly all rounds ending the same way, and
    // would then say little about the other path.
    EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace qav
