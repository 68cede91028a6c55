#include "processor/journal_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "processor/tic_job.h"
#include "shared/dos/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace stdfs = std::filesystem;

JobClaim claim_of(std::string tic, std::string bytes) {
    JobClaim c;
    c.tic = std::move(tic);
    c.from = "C:\\IN\\FOO.ZIP";
    c.move = "C:\\F\\FOO.ZIP";
    c.curtime = 1'000'000'000;
    c.area.name.set("TESTAREA");
    // TIC bytes hold line ends of every kind, which the journal keeps as they are.
    c.bytes = std::move(bytes);
    return c;
}

class Journal : public ::testing::Test {
public:
    void SetUp() override {
        stdfs::create_directories(root_ / "WORK");
        fs_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }
    std::string text(const std::string& name) { return test::read_file(root_ / "WORK" / name); }
    void write(const std::string& name, const std::string& bytes) {
        test::write_file(root_ / "WORK" / name, bytes);
    }
    JournalContents read(const std::string& name) {
        Result<JournalContents> got = read_journal(*fs_, "WORK\\" + name);
        EXPECT_TRUE(got.is_ok()) << got.status().message();
        return got ? *got : JournalContents{};
    }

    FixedClock clock_{1'000'000'000};
    const test::TempDir temp_{"journal", stdfs::temp_directory_path()};
    const stdfs::path root_ = temp_.path();
    std::unique_ptr<DosFs> fs_;
};

// Two claims in one file, their steps interleaved as forwards in flight write them, one done:
// read back, each claim has its own steps, and the file is finished once both are done.
TEST_F(Journal, ClaimsOfOneFileKeepTheirOwnStepsAndEndDone) {
    std::uint32_t number = 1;
    auto file = JournalFile::create(*fs_, "WORK", number, false);
    ASSERT_TRUE(file.is_ok()) << file.status().message();
    EXPECT_EQ((*file)->path(), "WORK\\00000001.JOB");
    auto a = TicJob::claim(*file, claim_of("C:\\IN\\A.TIC", "Area TESTAREA\r\nFile FOO.ZIP\n\n"));
    auto b = TicJob::claim(*file, claim_of("C:\\IN\\B.TIC", ""));
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    ASSERT_TRUE(a->mark(kStepMoved).is_ok());
    ASSERT_TRUE(b->record("2:250/102", kOutputTic, "VQ000001.TIC").is_ok());
    ASSERT_TRUE(a->note("base", "1000000000 0").is_ok());
    ASSERT_TRUE(b->close().is_ok());
    b->acknowledged();
    ASSERT_TRUE((*file)->flush_done().is_ok());
    (*file)->seal();
    EXPECT_FALSE((*file)->finished());  // A is still open

    const JournalContents got = read("00000001.JOB");
    EXPECT_TRUE(got.numbered);
    EXPECT_EQ(got.whole_length, got.size);
    ASSERT_EQ(got.entries.size(), 2u);
    EXPECT_EQ(got.entries[0].claim.tic, "C:\\IN\\A.TIC");
    EXPECT_EQ(got.entries[0].claim.bytes, "Area TESTAREA\r\nFile FOO.ZIP\n\n");
    EXPECT_EQ(got.entries[0].claim.area.name.str(), "TESTAREA");
    EXPECT_FALSE(got.entries[0].done);
    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(got.entries[0].lines, (Lines{{"moved", ""}, {"base", "1000000000 0"}}));
    EXPECT_EQ(got.entries[1].claim.tic, "C:\\IN\\B.TIC");
    EXPECT_EQ(got.entries[1].lines, (Lines{{"out", "2:250/102 tic VQ000001.TIC"}}));
    EXPECT_TRUE(got.entries[1].done);

    a->acknowledged();
    EXPECT_TRUE((*file)->finished());
}

// What a crash leaves at the end of a file is cut off when it is reopened, and the next line
// starts on its own; a claim cut short is no claim.
TEST_F(Journal, TornTailsAreCutOffWhenReopened) {
    const std::string whole = "MARLOCK JOURNAL 2\n" +
                              encode_journal_claim(1, claim_of("C:\\IN\\A.TIC", "x\ny")) +
                              "1 moved\n";
    const std::string claim_two = encode_journal_claim(2, claim_of("C:\\IN\\B.TIC", "bytes"));
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"a step line without its end", "1 list"},
        {"a claim cut in its TIC bytes", claim_two.substr(0, claim_two.find("bytes\n") + 8)},
        {"a claim without its last line", claim_two.substr(0, claim_two.size() - 4)},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        write("00000007.JOB", whole + c.tail);
        const JournalContents got = read("00000007.JOB");
        ASSERT_EQ(got.entries.size(), 1u) << c.what;
        EXPECT_EQ(got.whole_length, whole.size()) << c.what;
        auto file = JournalFile::reopen(*fs_, "WORK\\00000007.JOB", got);
        ASSERT_TRUE(file.is_ok()) << c.what;
        TicJob j = TicJob::resume(*file, got.entries[0]);
        EXPECT_TRUE(j.resumed());
        EXPECT_TRUE(j.has(kStepMoved));
        ASSERT_TRUE(j.note("base", "5").is_ok());
        EXPECT_EQ(text("00000007.JOB"), whole + "1 base 5\n") << c.what;
    }
}

// Journals of the one-file-per-TIC form are read as one claim; a file without a heading or a
// whole claim holds none.
TEST_F(Journal, TheOneTicFormIsReadAndAFileWithoutAClaimHoldsNone) {
    write("F.JOB", encode_journal_claim(0, claim_of("C:\\IN\\F.TIC", "tic")) +
                       "moved\nout 2:250/102 tic VQ000002.TIC\n");
    const JournalContents one = read("F.JOB");
    EXPECT_FALSE(one.numbered);
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_EQ(one.entries[0].claim.tic, "C:\\IN\\F.TIC");
    EXPECT_EQ(one.entries[0].lines.size(), 2u);

    for (const std::string& bytes :
         {std::string(), std::string("half a claim"), std::string("MARLOCK JOURNAL 2\n"),
          std::string("MARLOCK JOB 1\ntic C:\\IN\\G.TIC\n")}) {
        write("G.JOB", bytes);
        EXPECT_TRUE(read("G.JOB").entries.empty()) << bytes;
    }
}

// What a run does with each file it finds: a tail a crash cut short is told from something no
// journal holds, which keeps the whole file from being replayed.
TEST_F(Journal, AFileThatIsNoJournalIsToldFromATornOne) {
    const std::string claim = encode_journal_claim(1, claim_of("C:\\IN\\A.TIC", "x\ny"));
    const std::string whole = "MARLOCK JOURNAL 2\n" + claim + "1 moved\n";
    const std::string one_tic = encode_journal_claim(0, claim_of("C:\\IN\\F.TIC", "tic"));
    std::string bad_area = encode_journal_claim(2, claim_of("C:\\IN\\B.TIC", "b"));
    bad_area.replace(bad_area.find("2 area ") + 7, 2, "zz");
    const struct {
        const char* what;
        std::string text;
        JournalFate fate;
        std::uint64_t torn;
        std::string damage;
    } cases[] = {
        {"empty", "", JournalFate::Remove, 0, ""},
        {"a heading cut short", "MARLOCK JOUR", JournalFate::Remove, 12, ""},
        {"a heading alone", "MARLOCK JOURNAL 2\n", JournalFate::Remove, 0, ""},
        {"a step cut short", whole + "1 list", JournalFate::Finish, 6, ""},
        {"no heading, no line end", "half a claim", JournalFate::KeepDamaged, 0,
         "its first line is not a journal heading"},
        {"another heading", "MARLOCK JOURNAL 3\n" + claim, JournalFate::KeepDamaged, 0,
         "its first line is not a journal heading"},
        {"a line of no journal between steps", whole + "garbage\n1 listed\n",
         JournalFate::KeepDamaged, 0, "line 12 is not a journal line"},
        {"a step of no claim", whole + "3 moved\n", JournalFate::KeepDamaged, 0,
         "line 12 is not a journal line"},
        {"a whole claim that does not read", whole + bad_area + "1 listed\n",
         JournalFate::KeepDamaged, 0, "line 12 is not a journal line"},
        {"a one-TIC claim that does not read", "MARLOCK JOB 1\nfrom C:\\IN\\F.ZIP\nmoved\n",
         JournalFate::KeepDamaged, 0, "line 2 is not a journal line"},
        {"a one-TIC claim cut short", one_tic.substr(0, 40), JournalFate::Remove, 26, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("00000007.JOB", c.text);
        const JournalContents got = read("00000007.JOB");
        EXPECT_EQ(fate_of(got), c.fate);
        EXPECT_EQ(got.torn_length(), c.torn);
        EXPECT_EQ(got.damage, c.damage);
    }
}

// A damaged journal is kept under its own name in WORK/CORRUPT/, or with a number after it when
// one of that name was kept before: never over it.
TEST_F(Journal, ADamagedJournalIsKeptWithoutReplacingOneKeptBefore) {
    for (const char* expected : {"WORK\\CORRUPT\\00000007.JOB", "WORK\\CORRUPT\\00000007.JOB.1",
                                 "WORK\\CORRUPT\\00000007.JOB.2"}) {
        write("00000007.JOB", expected);
        Result<std::string> free_place = first_free_damaged_place(*fs_, "WORK", "00000007.JOB");
        Result<std::string> kept = keep_damaged_journal(*fs_, "WORK", "00000007.JOB");
        ASSERT_TRUE(kept.is_ok()) << kept.status().message();
        EXPECT_EQ(*kept, expected);
        EXPECT_EQ(free_place.is_ok() ? *free_place : "", expected);
        EXPECT_FALSE(stdfs::exists(root_ / "WORK" / "00000007.JOB"));
    }
    EXPECT_EQ(test::read_file(root_ / "WORK" / "CORRUPT" / "00000007.JOB"),
              "WORK\\CORRUPT\\00000007.JOB");
    EXPECT_EQ(test::read_file(root_ / "WORK" / "CORRUPT" / "00000007.JOB.1"),
              "WORK\\CORRUPT\\00000007.JOB.1");
}

// A name taken (a file left by a run that could not delete it) is passed over.
TEST_F(Journal, CreateTakesTheNextFreeName) {
    write("00000001.JOB", "MARLOCK JOURNAL 2\n");
    std::uint32_t number = 1;
    auto file = JournalFile::create(*fs_, "WORK", number, false);
    ASSERT_TRUE(file.is_ok());
    EXPECT_EQ((*file)->path(), "WORK\\00000002.JOB");
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(text("00000001.JOB"), "MARLOCK JOURNAL 2\n");
    ASSERT_TRUE((*file)->remove().is_ok());
    EXPECT_FALSE(stdfs::exists(root_ / "WORK" / "00000002.JOB"));
}

}  // namespace
}  // namespace marl
