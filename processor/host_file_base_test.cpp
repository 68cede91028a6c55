#include "processor/host_file_base.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "shared/records/file_base_records.h"
#include "shared/records/packed_date.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace stdfs = std::filesystem;

using test::read_file;
using test::write_file;

// A view from offset to the end of s; offset may not exceed the size, or the subtraction wraps. It
// owns nothing, so a temporary string passed here must be used within the same full expression.
std::span<const std::uint8_t> bytes(const std::string& s, std::size_t offset) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()) + offset, s.size() - offset};
}

// Both times are at noon, so the calendar day stays the same in zones less than twelve hours from
// UTC.
constexpr std::time_t kToday = 1718452800;        // 2024-06-15 12:00:00 UTC
constexpr std::time_t kFileDate = 762868800;      // 1994-03-05 12:00:00 UTC

// A node with a host file base (AREA2 exists, AREA1 does not) and one stored file.
class HostFileBase : public ::testing::Test {
public:
    void SetUp() override {
        stdfs::create_directories(root_ / "ivora" / "files" / "AREA2");
        stdfs::create_directories(root_ / "ivora" / "index");
        stdfs::create_directories(root_ / "area");
        write_file(root_ / "area" / "FOO.ZIP", std::string(1234, 'z'));
        // Sets access and modification time alike. The stamp becomes the header's FDate, which
        // would otherwise be the day the test runs.
        const struct timespec stamp[2] = {{kFileDate, 0}, {kFileDate, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "area" / "FOO.ZIP").c_str(), stamp, 0), 0);
        fs_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);

        area_.num = 123;
        area_.fpr = 7;
        area_.name.set("NASA");
        area_.move.set(root_.string() + "/area/");
        // Both TIC lines keep their keyword, as received: file_name() gives "foo.zip" and
        // description() the 40 letters without "Desc ".
        tickout_.file = "File foo.zip";
        tickout_.desc = "Desc " + std::string(40, 'd');
    }
    // The three paths are kept in members because WriteDataInput holds only views of them, and
    // because tests build the expected messages from the same text. The two directories end with a
    // separator, as the input requires.
    WriteDataResult run() {
        filepath_ = root_.string() + "/ivora/files/";
        fastidx_ = root_.string() + "/ivora/index/";
        move_ = root_.string() + "/area/FOO.ZIP";
        return write_data(*fs_, clock_, {area_, tickout_, move_, filepath_, fastidx_}, log_);
    }
    stdfs::path flt() const { return root_ / "ivora" / "files" / "AREA2" / "FLT00123.BBS"; }
    stdfs::path flh() const { return root_ / "ivora" / "files" / "AREA2" / "FLH00123.BBS"; }
    stdfs::path ffidx() const { return root_ / "ivora" / "index" / "FFIDX.BBS"; }

    // Order matters here: root_ is initialised from temp_, and clock_ is declared before fs_ so
    // that it outlives the DosFs that waits on it.
    FixedClock clock_{kToday};
    const test::TempDir temp_{"filebase", stdfs::temp_directory_path()};
    const stdfs::path root_ = temp_.path();
    std::unique_ptr<DosFs> fs_;
    TICAREA area_;
    TicRecord tickout_;
    std::string filepath_, fastidx_, move_;
    std::ostringstream log_;
};

TEST_F(HostFileBase, AppendsDescriptionHeaderAndIndexThatAgree) {
    // Content already in both files makes the right offsets differ from 0: the new description
    // must start at 8 and the new header at 128, after one whole record.
    write_file(flt(), std::string_view("earlier\0", 8));
    write_file(flh(), std::string(128, '\1'));

    const WriteDataResult r = run();
    EXPECT_EQ(r.outcome, WriteDataOutcome::Written);
    ASSERT_TRUE(r.curtime.has_value());
    EXPECT_EQ(*r.curtime, kToday);
    EXPECT_EQ(log_.str(), "");

    const std::string text = read_file(flt());
    // 8 bytes were there, and 40 letters with their closing NUL add 41; FltLength counts that NUL
    // too.
    ASSERT_EQ(text.size(), 8u + 41u);
    EXPECT_EQ(text.substr(8), std::string(40, 'd') + '\0');

    const std::string headers = read_file(flh());
    ASSERT_EQ(headers.size(), 256u);
    FileLineRecord expected;
    expected.FltStart = 8;
    expected.FltLength = 41;
    expected.FileName = "FOO.ZIP";
    expected.FilePath = 7;
    expected.FSize = 1234;
    // The two dates come from different sources, the stored file's stamp and the clock, and differ
    // so that a mix-up would show.
    expected.FDate = dat2int(1994, 3, 5);
    expected.ArrivalDate = dat2int(2024, 6, 15);
    expected.Uploader = "Marlock v2.03 (NASA)";
    const auto encoded = expected.encode();
    EXPECT_EQ(headers.substr(128), std::string(encoded.begin(), encoded.end()));

    const std::string index = read_file(ffidx());
    FastIndexRecord expected_index;
    expected_index.Name = "FOO.ZIP";
    expected_index.FilePath = 7;
    expected_index.FileSize = 1234;
    const auto encoded_index = expected_index.encode();
    EXPECT_EQ(index, std::string(encoded_index.begin(), encoded_index.end()));
}

TEST_F(HostFileBase, FirstFileCreatesTheAreaFilesAndAnEmptyDescriptionIsOneNul) {
    tickout_.desc.clear();
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    ASSERT_EQ(tickout_.desc, "");
    EXPECT_EQ(read_file(flt()), std::string(1, '\0'));
    const auto header = FileLineRecord::decode(bytes(read_file(flh()), 0));
    EXPECT_EQ(header.FltStart, 0);
    EXPECT_EQ(header.FltLength, 1);

    // A second file follows the first description.
    tickout_.desc = "Desc second";
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    const std::string headers = read_file(flh());
    ASSERT_EQ(headers.size(), 256u);
    const auto second = FileLineRecord::decode(bytes(headers, 128));
    // The lone NUL of the first entry fills offset 0, so the second starts at 1; "second" and its
    // NUL make 7 bytes.
    EXPECT_EQ(second.FltStart, 1);
    EXPECT_EQ(second.FltLength, 7);
    EXPECT_EQ(read_file(flt()).substr(1), std::string("second\0", 7));
    // Two fast-index records of 20 bytes each.
    EXPECT_EQ(read_file(ffidx()).size(), 40u);
}

// The records' size fields are signed 32-bit: a file they cannot hold is not listed with a size
// cut to fit (which callers would then download as a different file), and nothing is appended.
TEST_F(HostFileBase, AFileTooLargeForTheSizeFieldsIsNotListed) {
    write_file(flh(), std::string(128, '\1'));
    for (const std::uint64_t size : {kMaxListedFileSize + 1, std::uint64_t{5} << 30}) {
        SCOPED_TRACE(size);
        log_.str("");
        stdfs::resize_file(root_ / "area" / "FOO.ZIP", size);
        const WriteDataResult r = run();
        EXPECT_EQ(r.outcome, WriteDataOutcome::Deferred);
        const std::string why = "the file is " + std::to_string(size) +
                                " bytes, more than the host file base can list (2147483647)";
        EXPECT_EQ(log_.str(), "Unable to list " + move_ + ": " + why + "\n");
        EXPECT_EQ(r.reason, move_ + ": " + why);
        EXPECT_FALSE(stdfs::exists(flt()));
        EXPECT_EQ(read_file(flh()), std::string(128, '\1'));
        EXPECT_FALSE(stdfs::exists(ffidx()));
    }
    // The largest size the fields hold is listed as it is.
    stdfs::resize_file(root_ / "area" / "FOO.ZIP", kMaxListedFileSize);
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    const std::string flh_bytes = read_file(flh());
    ASSERT_EQ(flh_bytes.size(), 256u);
    EXPECT_EQ(FileLineRecord::decode(bytes(flh_bytes, 128)).FSize, 0x7FFFFFFF);
    EXPECT_EQ(FastIndexRecord::decode(bytes(read_file(ffidx()), 0)).FileSize, 0x7FFFFFFF);
}

// A NUL in a description would end its text early for a reader of NUL-ended texts, and an ESC
// would drive the terminal of the BBS's caller: each control byte is stored as a blank, with
// the length it came with; code page 437's high bytes stay.
TEST_F(HostFileBase, ControlBytesInADescriptionAreStoredAsBlanks) {
    tickout_.desc = std::string("Desc a\0b\x1b[2Jc\x01\xdb", 15);
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(flt()), std::string("a b [2Jc \xdb\0", 11));
    EXPECT_EQ(FileLineRecord::decode(bytes(read_file(flh()), 0)).FltLength, 11);
}

TEST_F(HostFileBase, HostFileThatCannotBeOpenedDefersTheWholeEntry) {
    struct Case {
        const char* what;
        std::function<void(HostFileBase&)> arrange;
        std::function<std::string(HostFileBase&)> named;
    };
    const Case cases[] = {
        {"group directory missing", [](HostFileBase& t) { t.area_.num = 7; },
         [](HostFileBase& t) { return t.filepath_ + "AREA1\\FLT00007.BBS"; }},
        {"fast index directory missing",
         [](HostFileBase& t) {
             // The cases run in order on one fixture, so the area number changed by the case
             // before is put back first.
             t.area_.num = 123;
             stdfs::remove_all(t.root_ / "ivora" / "index");
         },
         [](HostFileBase& t) { return t.fastidx_ + "FFIDX.BBS"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.str("");
        c.arrange(*this);
        const WriteDataResult r = run();
        EXPECT_EQ(r.outcome, WriteDataOutcome::Deferred);
        // The report line as it always was, then the reason.
        const std::string head = "Unable to Open " + c.named(*this) + "\n  cannot open ";
        EXPECT_EQ(log_.str().substr(0, head.size()), head) << log_.str();
        EXPECT_NE(log_.str().find(": No such file or directory\n"), std::string::npos);
        // Every file is opened before anything is written: no part of the entry is left.
        EXPECT_TRUE(!stdfs::exists(flt()) || read_file(flt()).empty());
        // Opening creates a missing file, so with only the index directory gone the FLT and FLH
        // files exist but hold nothing; that is why an empty file passes.
        EXPECT_TRUE(!stdfs::exists(flh()) || read_file(flh()).empty());
    }
}

TEST_F(HostFileBase, DescriptionFileLockedElsewhereIsRetriedElevenTimesThenDeferred) {
    write_file(flt(), "");
    // A second DosFs plays the other program. Its handle stays open until the test ends, so every
    // one of the eleven attempts meets the lock.
    DosFs other(root_.string(), DriveMap{}, clock_);
    auto held = other.open(flt().string(), OpenMode::ReadWrite, Share::DenyWrite);
    ASSERT_TRUE(held);

    const WriteDataResult r = run();
    EXPECT_EQ(r.outcome, WriteDataOutcome::Deferred);
    EXPECT_EQ(log_.str().substr(0, log_.str().find('\n') + 1),
              "Unable to Open " + filepath_ + "AREA2\\FLT00123.BBS\n");
    EXPECT_NE(log_.str().find("in use by another program"), std::string::npos) << log_.str();
    EXPECT_GT(clock_.slept_ms(), 0);  // backed off between the attempts
    EXPECT_EQ(read_file(flt()), "");
    // FLT is opened first and its failure returns at once, so the header file is not even created.
    EXPECT_FALSE(stdfs::exists(flh()));
}

// A later attempt given the places an earlier one recorded makes each append exactly once: what
// is whole at its place is left, what was cut short is cut back and written again, and an entry
// whose place another program took since goes to the end with a header that points at it.
TEST_F(HostFileBase, ARepeatedEntryIsWrittenOnceWhereverTheFirstAttemptStopped) {
    write_file(flt(), std::string_view("earlier\0", 8));
    std::vector<BaseAppend> places;
    std::time_t when = 0;
    filepath_ = root_.string() + "/ivora/files/";
    fastidx_ = root_.string() + "/ivora/index/";
    move_ = root_.string() + "/area/FOO.ZIP";
    const WriteDataInput in{area_, tickout_, move_, filepath_, fastidx_};
    WriteDataAttempt first;
    // Called once the files are open and before any byte is written, so the offsets kept here are
    // the lengths before the appends.
    first.before_writing = [&](std::time_t t, const std::vector<BaseAppend>& p) {
        when = t;
        places = p;
        return Status::ok();
    };
    ASSERT_EQ(write_data(*fs_, clock_, in, log_, first).outcome, WriteDataOutcome::Written);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].offset, 8u);
    const std::string text = read_file(flt()), headers = read_file(flh()), index = read_file(ffidx());

    // The repeats set no before_writing, so places and when keep the first attempt's values
    // through all three rounds.
    auto again = [&] {
        clock_.set(kToday + 86400 * 3);  // the recorded time is used, not the clock's
        WriteDataAttempt repeat;
        repeat.resume = places;
        repeat.resume_time = when;
        return write_data(*fs_, clock_, in, log_, repeat);
    };
    // Everything was done: nothing is written again.
    ASSERT_EQ(again().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(flt()), text);
    EXPECT_EQ(read_file(flh()), headers);
    EXPECT_EQ(read_file(ffidx()), index);

    // Cut short in the header, the index not written.
    stdfs::resize_file(flh(), 50);
    // The header still has its first 50 of 128 bytes at its recorded place 0 with nothing after
    // them, and the index has none. Both are therefore written again at 0, while the whole
    // description is left alone.
    stdfs::resize_file(ffidx(), 0);
    ASSERT_EQ(again().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(flt()), text);
    EXPECT_EQ(read_file(flh()), headers);
    EXPECT_EQ(read_file(ffidx()), index);

    // Stopped before anything, and another program has appended a description since.
    stdfs::resize_file(flt(), 8);
    // The recorded place 8 now holds the 6 bytes of "other" and its NUL, which do not match the
    // start of the description. The append therefore goes to the end, 8 + 6 = 14.
    write_file(flt(), std::string_view("earlier\0other\0", 14));
    stdfs::resize_file(flh(), 0);
    stdfs::resize_file(ffidx(), 0);
    ASSERT_EQ(again().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(flt()), std::string("earlier\0other\0", 14) + text.substr(8));
    const auto header = FileLineRecord::decode(bytes(read_file(flh()), 0));
    // The header is built after the description has been placed, so it carries the new offset 14
    // and not the recorded 8.
    EXPECT_EQ(header.FltStart, 14);
    EXPECT_EQ(read_file(ffidx()), index);
}

TEST_F(HostFileBase, FilesBbsAreaGetsOneLineAndNoHostFile) {
    area_.num = 0;
    tickout_.desc = "Desc Weekly news";
    write_file(root_ / "area" / "FILES.BBS", "OLD.ZIP      kept\r\n");
    const WriteDataResult r = run();
    EXPECT_EQ(r.outcome, WriteDataOutcome::Written);
    // An area with number 0 takes no fresh time, so the result leaves curtime unset.
    EXPECT_FALSE(r.curtime.has_value());
    // The line uses the name as the TIC spells it, not the stored FOO.ZIP, and follows the line
    // already there.
    EXPECT_EQ(read_file(root_ / "area" / "FILES.BBS"),
              "OLD.ZIP      kept\r\nfoo.zip      Weekly news\r\n");
    EXPECT_FALSE(stdfs::exists(flt()));
    EXPECT_FALSE(stdfs::exists(ffidx()));
}

TEST_F(HostFileBase, FilesBbsThatCannotBeOpenedIsDeferred) {
    area_.num = 0;
    // Nothing creates this directory, and opening a file for creation does not make it either.
    area_.move.set(root_.string() + "/gone/");
    const WriteDataResult r = run();
    EXPECT_EQ(r.outcome, WriteDataOutcome::Deferred);
    const std::string head = "Unable to Open " + root_.string() + "/gone/FILES.BBS\n  cannot open ";
    EXPECT_EQ(log_.str().substr(0, head.size()), head) << log_.str();
}

// The host file base holds one text per file, no lines: the Desc lines joined by a blank; the
// LDesc lines are for FILES.BBS alone.
TEST_F(HostFileBase, EveryDescLineJoinedIsTheHostsDescription) {
    tickout_.desc = "Desc first";
    tickout_.more_desc = "Desc second\r\ndesc third\r\n";
    tickout_.extra = "LDesc art\r\n";
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(flt()), std::string("first second third\0", 19));
}

// An entry of the same name is replaced where it stands, its continuation lines with it; a
// repeat after a crash that cut the first attempt's append short drops that torn start and
// leaves one entry.
TEST_F(HostFileBase, FilesBbsEntryOfTheSameNameIsReplacedOnceWhateverTheFirstAttemptLeft) {
    area_.num = 0;
    tickout_.desc = "Desc Weekly news";
    tickout_.extra = "LDesc issue 12\r\n";
    const std::string before = "FOO.ZIP      old news\r\n             old line\r\nOLD.ZIP      kept\r\n";
    const std::string after =
        "foo.zip      Weekly news\r\n             issue 12\r\nOLD.ZIP      kept\r\n";
    write_file(root_ / "area" / "FILES.BBS", before);
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(root_ / "area" / "FILES.BBS"), after);
    ASSERT_EQ(run().outcome, WriteDataOutcome::Written);  // done again: the same listing
    EXPECT_EQ(read_file(root_ / "area" / "FILES.BBS"), after);

    // A first attempt that appended (no entry of the name then) and was cut short; meanwhile an
    // entry of the name was listed before it.
    write_file(root_ / "area" / "FILES.BBS", before + "foo.zip      Wee");
    const WriteDataInput in{area_, tickout_, move_, filepath_, fastidx_};
    WriteDataAttempt repeat;
    repeat.resume = {{"", before.size()}};
    ASSERT_EQ(write_data(*fs_, clock_, in, log_, repeat).outcome, WriteDataOutcome::Written);
    EXPECT_EQ(read_file(root_ / "area" / "FILES.BBS"), after);
}

}  // namespace
}  // namespace marl
