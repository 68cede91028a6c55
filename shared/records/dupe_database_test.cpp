/*
 * Tests the duplicate database from the format of one record up to the trimming of whole files.
 * Databases are mostly prepared and inspected as raw bytes on the host, while the code under test
 * reaches them through DosFs, so the exact file content is checked and not only the answers of the
 * cache. A second DosFs over the same directory plays another program that appends or trims in
 * between. The trim tests rely on numbered records, which show exactly which ones were kept.
 */
#include "shared/records/dupe_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty temporary directory as the root of its DosFs, so the DUPES directory is
// missing until a test or the code under test creates it.
class DupeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dosfs_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }

    std::string read(const fs::path& p) { return test::read_file(p); }
    // Writes on the host side, past dosfs_, and creates the parent directory, so a test can set up
    // a database in any spelling or with a damaged end.
    void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        test::write_file(p, bytes);
    }
    // Uses the explicit size, so the closing NUL is included and the text is the full 22 bytes as
    // stored in the file.
    static std::string record_text(const DupeRecord& r) { return {r.data(), r.size()}; }
    // n distinct records, oldest first.
    static std::string records(int first, int count) {
        std::string out;
        // The number is part of the file name, so records(250, 200) equals the last 200 records of
        // records(0, 450) byte for byte.
        for (int i = first; i < first + count; ++i) {
            out += record_text(make_dupe_record("F" + std::to_string(i) + ".ZIP", "1234"));
        }
        return out;
    }

    FixedClock clock_{1700000000};
    const test::TempDir temp_{"dupe_db", fs::temp_directory_path()};
    const fs::path root_ = temp_.path();
    std::unique_ptr<DosFs> dosfs_;
};

TEST(DupeRecord, FormatsNameAndCrcRightAlignedCutAndUpperCased) {
    struct Case {
        const char* file;
        const char* crc;
        const char* expected;  // 21 characters; the 22nd byte is the NUL
    };
    // The name is cut to its first 12 characters and the CRC text to its first 8. The CRC is
    // treated as text, not as a number: "1F3A" and "00001F3A" give different records.
    const Case cases[] = {
        {"FOO.ZIP", "1A2B3C4D", "     FOO.ZIP 1A2B3C4D"},
        {"foo.zip", "1a2b3c4d", "     FOO.ZIP 1A2B3C4D"},
        {"VERYLONGNAME.ZIP", "123456789A", "VERYLONGNAME 12345678"},
        {"A", "1F3A", "           A     1F3A"},
        {"A", "00001F3A", "           A 00001F3A"},
        {"", "", "                     "},
    };
    for (const Case& c : cases) {
        const DupeRecord r = make_dupe_record(c.file, c.crc);
        // 12 for the name, 1 for the blank and 8 for the CRC make 21; the NUL is checked
        // separately.
        EXPECT_EQ(std::string(r.data(), 21), c.expected) << c.file;
        EXPECT_EQ(r[21], '\0');
    }
    // A NUL inside a value ends it, as it would a C string.
    EXPECT_EQ(make_dupe_record(std::string_view("AB\0CD", 5), "1"),
              make_dupe_record("AB", "1"));
}

TEST(DupeRecord, DatabasePathIsUpperCaseWhateverTheSpelling) {
    EXPECT_EQ(dupe_file_path("testarea"), "DUPES\\TESTAREA.DUP");
    EXPECT_EQ(dupe_file_path("TestArea"), dupe_file_path("TESTAREA"));
}

TEST(DupeRecord, DatabasePathNeverLeavesTheDupesDirectory) {
    struct Case {
        std::string_view tag;
        const char* expected;
    };
    // Only separators are replaced; dots stay, so ".." plus ".DUP" becomes the plain file name
    // "...DUP". In the last case the tag ends at its NUL, before any separator is looked at.
    const Case cases[] = {
        {"..\\..\\X", "DUPES\\.._.._X.DUP"},
        {"../etc/x", "DUPES\\.._ETC_X.DUP"},
        {"/tmp/a", "DUPES\\_TMP_A.DUP"},
        {"..", "DUPES\\...DUP"},
        {std::string_view("AB\0/../X", 8), "DUPES\\AB.DUP"},
    };
    for (const Case& c : cases) EXPECT_EQ(dupe_file_path(c.tag), c.expected) << c.tag;
}

TEST_F(DupeDatabaseTest, TagWithSeparatorsKeepsItsDatabaseInDupes) {
    DupeCache cache(*dosfs_);
    const DupeRecord foo = make_dupe_record("foo.zip", "1A2B3C4D");
    ASSERT_TRUE(cache.add("../X", foo).is_ok());
    // This is where "../X" would have led from DUPES if the slash had been kept.
    EXPECT_FALSE(fs::exists(root_ / "X.DUP"));
    EXPECT_EQ(read(root_ / "DUPES" / ".._X.DUP"), record_text(foo));
    EXPECT_TRUE(*cache.contains("../x", foo));
}

TEST_F(DupeDatabaseTest, AddCreatesTheDirectoryAndOneFileForEverySpelling) {
    DupeCache cache(*dosfs_);
    const DupeRecord foo = make_dupe_record("foo.zip", "1A2B3C4D");
    ASSERT_FALSE(fs::exists(root_ / "DUPES"));
    // A missing database counts as empty, so the lookup answers false instead of failing.
    EXPECT_FALSE(*cache.contains("testarea", foo));
    ASSERT_TRUE(cache.add("testarea", foo).is_ok());
    EXPECT_EQ(read(root_ / "DUPES" / "TESTAREA.DUP"), record_text(foo));
    // Both the tag and the record are spelled differently from what was added; the two are
    // upper-cased before they are compared.
    EXPECT_TRUE(*cache.contains("TESTAREA", make_dupe_record("FOO.ZIP", "1a2b3c4d")));
    // Another version of the file, or the same file in another area, is no duplicate.
    EXPECT_FALSE(*cache.contains("TESTAREA", make_dupe_record("FOO.ZIP", "99999999")));
    EXPECT_FALSE(*cache.contains("OTHER", foo));
}

TEST_F(DupeDatabaseTest, AnExistingDatabaseIsFoundInAnyCaseAndLowerCaseRecordsMatch) {
    std::string lower = record_text(make_dupe_record("foo.zip", "abcd"));
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    // Directory and file name are lower-case too, so the lookup has to find DUPES\TESTAREA.DUP
    // whatever its case on the host.
    write(root_ / "dupes" / "testarea.dup", lower + "torn!");  // a torn tail is never compared
    DupeCache cache(*dosfs_);
    EXPECT_TRUE(*cache.contains("TESTAREA", make_dupe_record("FOO.ZIP", "ABCD")));
    EXPECT_FALSE(*cache.contains("TESTAREA", make_dupe_record("torn!", "")));
}

// A writer that died (or ran out of room) half way left a torn tail: the next append cuts it off
// first, so the new record and every later one stay aligned and are found.
TEST_F(DupeDatabaseTest, AppendMendsATornTailBeforeItWrites) {
    const std::string whole = records(1, 3);
    // The shortest possible tail, one in between, and the longest, 21 bytes, which lacks just one
    // byte of a whole record.
    for (const std::size_t torn : {std::size_t{1}, std::size_t{4}, kDupeRecordSize - 1}) {
        write(root_ / "DUPES" / "AREA.DUP", whole + std::string(torn, 'X'));
        const DupeRecord next = make_dupe_record("NEXT.ZIP", "77");
        ASSERT_TRUE(append_dupe(*dosfs_, dupe_file_path("AREA"), next).is_ok());
        EXPECT_EQ(read(root_ / "DUPES" / "AREA.DUP"), whole + record_text(next)) << torn;
        // A new cache has nothing in memory, so both answers come from the mended file: the new
        // record and the last one before the tail.
        DupeCache cache(*dosfs_);
        EXPECT_TRUE(*cache.contains("AREA", next));
        EXPECT_TRUE(*cache.contains("AREA", make_dupe_record("F3.ZIP", "1234")));
    }
}

TEST_F(DupeDatabaseTest, ADatabaseThatGrewBehindTheRunsBackIsReadAgain) {
    DupeCache cache(*dosfs_);
    const DupeRecord first = make_dupe_record("ONE.ZIP", "1");
    const DupeRecord second = make_dupe_record("TWO.ZIP", "2");
    ASSERT_TRUE(cache.add("AREA", first).is_ok());
    // By now the cache holds an entry for AREA with one record and a size of 22 bytes.
    EXPECT_FALSE(*cache.contains("AREA", second));
    // The hatch program appends with its own file system object.
    DosFs other(root_.string(), DriveMap{}, clock_);
    ASSERT_TRUE(append_dupe(other, dupe_file_path("AREA"), second).is_ok());
    // The file has grown from 22 to 44 bytes, so the remembered size no longer fits and the keys
    // are read again.
    EXPECT_TRUE(*cache.contains("AREA", second));
    EXPECT_TRUE(*cache.contains("AREA", first));
}

TEST_F(DupeDatabaseTest, TrimKeepsTheNewest200WholeRecords) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The limit is 200 * 22 = 4400 bytes, and only a larger file is cut. 201 records are 4422
    // bytes and lose the oldest one; 200 stay as they are. For 450 records and 5 stray bytes, 9905
    // is rounded down to 9900, and reading starts at 9900 - 4400 = 5500, which is record 250.
    const std::vector<Case> cases = {
        {"201 records", records(0, 201), records(1, 200)},
        {"exactly 200 records", records(0, 200), records(0, 200)},
        {"fewer records", records(0, 3), records(0, 3)},
        {"450 records and a torn tail", records(0, 450) + "12345", records(250, 200)},
    };
    for (const Case& c : cases) {
        write(root_ / "DUPES" / "AREA.DUP", c.before);
        // The database was just rewritten past dosfs_, so it must look at the directory afresh
        // before the trim relies on the sizes listed there.
        dosfs_->forget();
        ASSERT_TRUE(trim_dupe_databases(*dosfs_, "DUPES").is_ok()) << c.name;
        EXPECT_EQ(read(root_ / "DUPES" / "AREA.DUP"), c.after) << c.name;
        // Nothing else is left in the directory: no temporary file survives the trim.
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "DUPES"), {}), 1) << c.name;
    }
}

TEST_F(DupeDatabaseTest, TrimTouchesOnlyDupFilesAndAMissingDirectoryIsNothingToTrim) {
    EXPECT_TRUE(trim_dupe_databases(*dosfs_, "DUPES").is_ok());
    // Trimming must not create the directory either.
    EXPECT_FALSE(fs::exists(root_ / "DUPES"));
    // Larger than the limit as well, so only its extension keeps it from being cut.
    write(root_ / "DUPES" / "NOTES.TXT", records(0, 300));
    write(root_ / "DUPES" / "a.dup", records(0, 300));
    dosfs_->forget();
    ASSERT_TRUE(trim_dupe_databases(*dosfs_, "DUPES").is_ok());
    EXPECT_EQ(read(root_ / "DUPES" / "NOTES.TXT"), records(0, 300));
    // The pattern matches the lower-case name, and the trimmed file keeps that spelling; of 300
    // records, numbers 100 to 299 remain.
    EXPECT_EQ(read(root_ / "DUPES" / "a.dup"), records(100, 200));
}

TEST_F(DupeDatabaseTest, AppendAfterATrimGoesToTheTrimmedFile) {
    write(root_ / "DUPES" / "AREA.DUP", records(0, 250));
    // A writer that opened the database before the trim replaced it must not append to the old
    // file: its record would be lost with it.
    DosFs writer(root_.string(), DriveMap{}, clock_);
    // Lets the writer see the old database before dosfs_ replaces it, so that its append starts
    // from an outdated view.
    ASSERT_TRUE(writer.exists("DUPES\\AREA.DUP"));
    ASSERT_TRUE(trim_dupe_databases(*dosfs_, "DUPES").is_ok());
    const DupeRecord late = make_dupe_record("LATE.ZIP", "7");
    ASSERT_TRUE(append_dupe(writer, "DUPES\\AREA.DUP", late).is_ok());
    // 250 records were cut to numbers 50 to 249, and the late one follows as the 201st: an append
    // does not trim.
    EXPECT_EQ(read(root_ / "DUPES" / "AREA.DUP"), records(50, 200) + record_text(late));
}

}  // namespace
}  // namespace marl
