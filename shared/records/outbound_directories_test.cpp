/*
 * Covers how message file names turn into numbers, how a set of TIC names compares them, and how
 * HOLD and the netmail directory are found, opened and listed. The first two tests need no files.
 * The others build real directories with names in mixed case, since matching without regard to
 * case is what they check.
 */
#include "shared/records/outbound_directories.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/dos/clock.h"
#include "shared/records/tic_name_set.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

TEST(WrittenMessageNumber, OnlyTheSpellingTheWriterCreates) {
    // Ten digits are the most a name may have: 4294967296 passes that limit and fails as too large
    // for 32 bits, while 99999999999 is refused by its length. "0.MSG" is valid although it starts
    // with a zero, because the zero is its only digit.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"58.MSG", 58},     {"58.msg", 58},   {"0.MSG", 0},         {"65600.Msg", 65600},
        {"058.MSG", {}},    {"58A.MSG", {}},  {".MSG", {}},         {"58.MSGX", {}},
        {"58", {}},         {"58.TIC", {}},   {"4294967295.MSG", 4294967295u},
        {"4294967296.MSG", {}},  {"99999999999.MSG", {}},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(written_message_number(name), number) << name;
}

TEST(TicNameSet, DrawnAndOtherNamesWithoutRegardToCase) {
    TicNameSet set;
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains("VQ000000.TIC"));
    set.insert("VQ000000.TIC");
    set.insert("vq999999.tic");
    set.insert("/IN/NEWS.TIC");  // what a subject may carry
    set.insert("VQ12345X.TIC");
    for (const char* in : {"vq000000.Tic", "VQ999999.TIC", "/in/news.tic", "vq12345x.tic"})
        EXPECT_TRUE(set.contains(in)) << in;
    // These are near misses: another number, a digit too few, a digit too many and another prefix.
    // "VQ0000000.TIC" has the same numeric value as a stored name, so the count of digits must
    // matter.
    for (const char* out : {"VQ000001.TIC", "VQ99999.TIC", "VQ0000000.TIC", "XQ000000.TIC", ""})
        EXPECT_FALSE(set.contains(out)) << out;
}

class Outbound : public ::testing::Test {
protected:
    // Must stay ahead of `root`, which is initialised from it.
    const test::TempDir temp{"od"};
    const fs::path root = temp.path();
    FixedClock clock{0};
};

TEST_F(Outbound, ScanNumbersOnAndKnowsTheLargeNumbersAboveTheNext) {
    fs::create_directories(root / "MAIL");
    for (const char* name : {"7.MSG", "3.msg", "65540.MSG", "65537.MSG", "NOTE.MSG", "9.TXT"})
        test::write_file(root / "MAIL" / name, "x");
    Result<Directory> mail = Directory::open((root / "MAIL").string());
    ASSERT_TRUE(mail);
    Result<MessageNumbers> numbers = scan_message_numbers(*mail);
    ASSERT_TRUE(numbers);
    // 7 is the highest number that counts, so the next is 8; taking in 9.TXT would have made it
    // 10.
    EXPECT_EQ(numbers->next, 8u);  // 65540 counts as 4 and 65537 as 1
    EXPECT_EQ(numbers->taken, (std::unordered_set<std::uint32_t>{65540, 65537}));
}

TEST_F(Outbound, OpensHoldWhateverItsCaseAndTellsWhatIsMissing) {
    fs::create_directories(root / "hold");
    fs::create_directories(root / "NETMAIL");
    test::write_file(root / "NETMAIL" / "58.msg", "x");
    test::write_file(root / "NETMAIL" / "40.msg", "x");
    DosFs dosfs(root.string(), DriveMap{}, clock);
    OutboundDirectories dirs;
    // The missing netmail directory must not keep HOLD from being opened, as the two report their
    // errors separately.
    open_outbound_directories(dosfs, dirs, (root / "NONE").string() + "/", std::nullopt);
    ASSERT_TRUE(dirs.hold.is_open());
    EXPECT_EQ(dirs.hold.path(), (root / "hold").string());
    EXPECT_FALSE(dirs.mail.is_open());
    EXPECT_EQ(dirs.mail_error.error_code(), ENOENT);

    // A later call opens what is still missing, and lists it when asked.
    open_outbound_directories(dosfs, dirs, (root / "netmail").string() + "/", 57);
    ASSERT_TRUE(dirs.mail.is_open());
    // 40 lies below the 57 asked for and is left out. The directory was found although it is spelt
    // NETMAIL on disk.
    EXPECT_EQ(dirs.taken_numbers, std::unordered_set<std::uint32_t>{58});
}

}  // namespace
}  // namespace marl
