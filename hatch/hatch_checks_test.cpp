// The checks before a hatch writes anything: the file must be one readable regular file, and the
// duplicate database is searched by name and CRC value.
#include "hatch/hatch_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "shared/dos/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;
using namespace std::string_literals;

class HatchChecks : public ::testing::Test {
  protected:
    const test::TempDir temp_{"mhc"};
    const fsys::path root_ = temp_.path();
    FixedClock clock_{762893110};
    DosFs fs_{root_.string(), DriveMap{}, clock_};
};

TEST_F(HatchChecks, FileMustBeOneReadableRegularFile) {
    fsys::create_directories(root_ / "Files" / "Sub");
    test::write_file(root_ / "Files" / "news.zip", "hello");  // CRC-32 3610A686
    test::write_file(root_ / "Files" / "locked.zip", "hello");
    fsys::permissions(root_ / "Files" / "locked.zip", fsys::perms::none);
    test::write_file(root_ / "Files" / "readonly.zip", "hello");
    fsys::permissions(root_ / "Files" / "readonly.zip", fsys::perms::owner_read);
    fsys::create_symlink(root_ / "Files" / "news.zip", root_ / "Files" / "link.zip");
    ASSERT_EQ(::mkfifo((root_ / "Files" / "pipe.zip").c_str(), 0644), 0);

    const struct { const char* path; const char* cause; } cases[] = {
        {"FILES\\NEWS.ZIP", nullptr},      // found without regard to case
        {"FILES/READONLY.ZIP", nullptr},   // only read, never opened for writing
        // A link is refused: the name may be swapped for another link before the mailer sends.
        {"FILES\\LINK.ZIP", "it is a symbolic link (--follow hatches the file it names)"},
        {"FILES\\NONE.ZIP", "no such file"},
        {"NOWHERE\\NEWS.ZIP", "no such file"},
        {"FILES\\NEWS.ZIP\\X", "no such file"},
        {"FILES\\", "it is a directory"},
        {"FILES\\SUB", "it is a directory"},
        {"FILES\\N*.ZIP", "a wildcard names no single file"},
        {"FILES\\NEWS.Z?P", "a wildcard names no single file"},
        {"", "no file named"},
        {"FILES\\PIPE.ZIP", "it is not a regular file"},  // and the check does not wait on it
        {"FILES\\LOCKED.ZIP", "permission denied"},
    };
    fsys::permissions(root_, fsys::perms::owner_all | fsys::perms::others_read | fsys::perms::others_exec);
    for (const auto& c : cases) {
        std::optional<test::Unprivileged> nobody;  // root would read the locked file
        if (std::string_view(c.path) == "FILES\\LOCKED.ZIP") nobody.emplace();
        const Result<std::uint32_t> crc = hatch_file_crc(fs_, c.path);
        if (c.cause == nullptr) {
            ASSERT_TRUE(crc) << c.path << ": " << crc.status().message();
            EXPECT_EQ(*crc, 0x3610A686u) << c.path;
        } else {
            ASSERT_FALSE(crc) << c.path;
            EXPECT_EQ(crc.status().message(), c.cause) << c.path;
        }
    }
}

// The CRC is compared by value, whatever the record's spelling of it; the name as the record
// holds it (12 columns, upper case).
// --follow takes what a link names, and another user's file: the sysop's own decision.
TEST_F(HatchChecks, FollowTakesALinksFile) {
    fsys::create_directories(root_ / "Files");
    test::write_file(root_ / "Files" / "news.zip", "hello");
    fsys::create_symlink(root_ / "Files" / "news.zip", root_ / "Files" / "link.zip");
    const Result<std::uint32_t> crc = hatch_file_crc(fs_, "FILES\\LINK.ZIP", true);
    ASSERT_TRUE(crc) << crc.status().message();
    EXPECT_EQ(*crc, 0x3610A686u);
}

TEST_F(HatchChecks, DuplicateFoundByNameAndCrcValue) {
    const struct { std::string records; const char* name; std::uint32_t crc; bool found; } cases[] = {
        {"    NEWS.ZIP 3610A686\0"s, "NEWS.ZIP", 0x3610A686, true},
        {"    news.zip 3610a686\0"s, "NEWS.ZIP", 0x3610A686, true},
        {"       A.TXT   1685F0\0"s, "A.TXT", 0x1685F0, true},
        {"       A.TXT 001685F0\0"s, "A.TXT", 0x1685F0, true},  // leading zeros, as some TICs write
        {"       A.TXT 1685F0  \0"s, "A.TXT", 0x1685F0, true},
        {"       A.TXT 001685F0\0"s, "B.TXT", 0x1685F0, false},
        {"       A.TXT 001685F1\0"s, "A.TXT", 0x1685F0, false},
        {"       A.TXT 00XYZ5F0\0"s, "A.TXT", 0x1685F0, false},
        {"A_LONGER_NAM 3610A686\0"s, "A_LONGER_NAME_19.ZIP", 0x3610A686, true},  // 12 columns
        {"A_LONGER_NAM 3610A686\0"s, "A_LONGER_NAM", 0x3610A686, true},
        {"    NEWS.ZIP 3610A686\0"s "    NEWS.ZIP 3610A6"s, "NEWS.ZIP", 0x3610A686, true},
        {"    NEWS.ZIP 3610A6"s, "NEWS.ZIP", 0x3610A6, false},  // a torn record is never read
        {"    FOO.ZIP  00000001\0    NEWS.ZIP 3610A686\0"s, "NEWS.ZIP", 0x3610A686, true},
        {""s, "NEWS.ZIP", 0x3610A686, false},
    };
    fsys::create_directories(root_ / "DUPES");
    for (const auto& c : cases) {
        test::write_file(root_ / "DUPES" / "NEWS.DUP", c.records);
        fs_.forget();
        const Result<bool> found = already_recorded(fs_, "DUPES\\NEWS.DUP", c.name, c.crc);
        ASSERT_TRUE(found) << found.status().message();
        EXPECT_EQ(*found, c.found) << c.records << " / " << c.name;
    }
    const Result<bool> missing = already_recorded(fs_, "DUPES\\OTHER.DUP", "NEWS.ZIP", 0x3610A686);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace marl
