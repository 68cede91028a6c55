// Accepted files followed through whole runs of marlock: into the area directory, the host file
// base or FILES.BBS, the duplicate database, out to the downlinks, and the orphan clean-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "processor/journal_file.h"
#include "shared/dos/clock.h"
#include "shared/records/byte_codec.h"
#include "shared/records/file_base_records.h"
#include "shared/records/packed_date.h"
#include "tests/processor/placement/placement_node.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

constexpr std::time_t kFileDate = 762868800;  // 1994-03-05 12:00:00 UTC

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint16_t host_date_today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);  // the runs are made with TZ=UTC
    return dat2int(static_cast<std::uint16_t>(tm.tm_year + 1900),
                   static_cast<std::uint16_t>(tm.tm_mon + 1), static_cast<std::uint16_t>(tm.tm_mday));
}

std::string payload(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
    return s;
}

// One stored netmail message as the downlink's mailer would see it.
struct Message {
    std::uint16_t attrib = 0;
    std::string subject;
    std::string text;  // after the header
};

std::map<std::string, Message> messages_by_destination(const stdfs::path& mail,
                                                       const std::set<std::string>& skip = {}) {
    std::map<std::string, Message> by_dest;
    for (const std::string& name : names_in(mail)) {
        if (skip.count(name) != 0) continue;
        const std::string raw = read_file(mail / name);
        EXPECT_GT(raw.size(), 190u) << name;
        Message m;
        m.attrib = get_u16(bytes(raw), 186);
        m.subject = std::string(raw.c_str() + 72);
        m.text = raw.substr(190);
        // "\x01INTL <dest> <orig>\r"
        const auto space = m.text.find(' ', 6);
        by_dest[m.text.substr(6, space - 6)] = m;
    }
    return by_dest;
}

class Placement : public ::testing::Test {
protected:
    PlacementNode node;
};

TEST_F(Placement, HostTiedAreaListsTheFileAndForwardsItToEveryDownlinkThatTakesIt) {
    node.write_config();
    write_file(node.dir("M") / "7.MSG", std::string(190, '\0') + "hello" + '\0');
    const std::string data = payload(3000, 'a');
    node.receive("nasa", "FOO.ZIP", data, "Pictures of the moon", kFileDate);

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The file is in its area, the inbound directory is empty, the duplicate is recorded.
    EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), data);
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
    EXPECT_TRUE(read_file(node.dir("C") / "DUPES" / "NASA.DUP").starts_with("     FOO.ZIP "));
    EXPECT_EQ(read_file(node.dir("C") / "DUPES" / "NASA.DUP").size(), 22u);

    // FLT: the description and its NUL.
    EXPECT_EQ(read_file(node.dir("V") / "AREA2" / "FLT00123.BBS"),
              std::string("Pictures of the moon") + '\0');

    // FLH: every field of the header record.
    const std::string flh = read_file(node.dir("V") / "AREA2" / "FLH00123.BBS");
    ASSERT_EQ(flh.size(), FileLineRecord::kSize);
    const FileLineRecord h = FileLineRecord::decode(bytes(flh));
    EXPECT_EQ(h.FltStart, 0);
    EXPECT_EQ(h.FltLength, 21);
    EXPECT_EQ(h.Attribute, 0);
    EXPECT_EQ(h.FileName, "FOO.ZIP");
    EXPECT_EQ(h.FilePath, 4);
    EXPECT_EQ(h.FSize, 3000);
    EXPECT_EQ(h.FDate, dat2int(1994, 3, 5));
    EXPECT_EQ(h.ArrivalDate, host_date_today());
    EXPECT_EQ(h.Downloads, 0);
    EXPECT_EQ(h.DownloadDate, 0);
    EXPECT_EQ(h.Attribute2, 0);
    EXPECT_EQ(h.Uploader, "Marlock v2.03 (NASA)");
    EXPECT_EQ(flh.substr(35 + 1 + 20), std::string(128 - 56, '\0'));  // rest of Uploader, FreeSpace

    // FFIDX.BBS: every field of the index record.
    const std::string idx = read_file(node.dir("V") / "FFIDX.BBS");
    ASSERT_EQ(idx.size(), FastIndexRecord::kSize);
    const FastIndexRecord x = FastIndexRecord::decode(bytes(idx));
    EXPECT_EQ(x.Name, "FOO.ZIP");
    EXPECT_EQ(x.FilePath, 4);
    EXPECT_EQ(x.Attribute, 0);
    EXPECT_EQ(x.FileSize, 3000);
    EXPECT_EQ(idx.substr(8, 5), std::string(5, '\0'));

    // Forwarded to slots 1-3: not to the sender and the node named in Seenby (both listed there),
    // not to the node without send.
    const auto sent = messages_by_destination(node.dir("M"), {"7.MSG"});
    ASSERT_EQ(sent.size(), 3u) << r.out;
    EXPECT_EQ(names_in(node.dir("M")),
              (std::vector<std::string>{"10.MSG", "7.MSG", "8.MSG", "9.MSG"}));
    struct Expect {
        const char* dest;
        std::uint16_t attrib;
        const char* text;
        const char* password;
        const char* from;
    };
    const Expect expected[] = {
        {"2:250/101", 0x0193, "\x01INTL 2:250/101 2:250/999\r\x01" "FLAGS DIR\r", "CRASHPW", "2:250/999"},
        {"2:250/102", 0x0391, "\x01INTL 2:250/102 2:250/999\r", "HOLDPW", "2:250/999"},
        {"2:250/103", 0x0191, "\x01INTL 2:250/103 1:100/5\r\x01" "FLAGS DIR\r", "DIRPW", "1:100/5"},
    };
    const std::string hold = (node.dir("C") / "HOLD").string();
    std::set<std::string> tics_named;
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.dest);
        ASSERT_EQ(sent.count(e.dest), 1u);
        const Message& m = sent.at(e.dest);
        EXPECT_EQ(m.attrib, e.attrib);
        EXPECT_EQ(m.text, std::string(e.text) + '\0');
        const std::string prefix = (node.dir("A") / "FOO.ZIP").string() + " " + hold + "/";
        ASSERT_EQ(m.subject.substr(0, prefix.size()), prefix);
        const std::string tic_name = m.subject.substr(prefix.size());
        tics_named.insert(tic_name);
        const std::string tic = read_file(stdfs::path(hold) / tic_name);
        EXPECT_NE(tic.find("\r\nFrom " + std::string(e.from) + "\r\n"), std::string::npos) << tic;
        EXPECT_TRUE(tic.ends_with("\r\nPw " + std::string(e.password) + "\r\n")) << tic;
        EXPECT_NE(tic.find("\r\nSeenby 2:250/104\r\n"), std::string::npos) << tic;  // listed, not sent
        EXPECT_NE(tic.find("\r\nFile FOO.ZIP\r\n"), std::string::npos);
    }
    EXPECT_EQ(tics_named.size(), 3u);
    EXPECT_EQ(names_in(hold).size(), 3u);  // each TIC is named by its message and survives
}

TEST_F(Placement, FilesBbsAreaGetsItsLineAndLeavesTheHostFileBaseAlone) {
    node.write_config();
    node.receive("LOCAL", "TOOLS.ZIP", "tools", "Handy tools", kFileDate);
    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(node.dir("B") / "TOOLS.ZIP"), "tools");
    EXPECT_EQ(read_file(node.dir("B") / "FILES.BBS"), "TOOLS.ZIP    Handy tools\r\n");
    EXPECT_EQ(names_in(node.dir("V")), std::vector<std::string>{});
    EXPECT_EQ(names_in(node.dir("V") / "AREA2"), std::vector<std::string>{});
    EXPECT_EQ(messages_by_destination(node.dir("M")).size(), 3u);
}

TEST_F(Placement, OrphanCleanUpKeepsNamedTicsAndRemovesTheRest) {
    node.write_config();
    const std::string hold = (node.dir("C") / "HOLD").string();
    for (const char* name : {"VQ111111.TIC", "VQ222222.TIC", "VQ12345.TIC", "NOTES.TXT"}) {
        write_file(stdfs::path(hold) / name, "x");
    }
    std::string msg(190, '\0');
    const std::string subject = "/srv/f/A.ZIP " + hold + "/vq111111.TIC";
    msg.replace(72, subject.size(), subject);
    write_file(node.dir("M") / "5.MSG", msg + '\0');

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(names_in(hold), (std::vector<std::string>{"NOTES.TXT", "VQ111111.TIC"}));
    EXPECT_NE(r.err.find("  Deleting orphan tic VQ222222.TIC\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  Deleting orphan tic VQ12345.TIC\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Checking for old tic files\r\n"), std::string::npos) << r.err;

    // Once the mailer has sent (and deleted) the message, the TIC goes too.
    stdfs::remove(node.dir("M") / "5.MSG");
    ASSERT_EQ(node.run().status, 0);
    EXPECT_EQ(names_in(hold), std::vector<std::string>{"NOTES.TXT"});
}

// Temporary files a killed run left are swept at the start of the next once an hour old; a
// younger one (a run at work) stays, and so does every file that is not one of ours.
TEST_F(Placement, LeftoverTemporaryFilesAnHourOldAreSweptAndTheLogSaysSo) {
    node.write_config();
    const std::time_t old = std::time(nullptr) - 7200;
    const std::vector<stdfs::path> leftovers = {
        node.dir("C") / "HOLD" / ".VQ123456.TIC.tmpabc123", node.dir("M") / ".7.MSG.tmpxyz789",
        node.dir("C") / "DUPES" / ".NASA.DUP.tmpqqqqqq", node.dir("A") / ".FOO.ZIP.part-4242"};
    for (const stdfs::path& p : leftovers) {
        write_file(p, "half written");
        const struct timespec t[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    }
    write_file(node.dir("M") / ".8.MSG.tmpyoung1", "being written now");
    write_file(node.dir("M") / ".keep", "not ours");

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;
    for (const stdfs::path& p : leftovers) {
        EXPECT_FALSE(stdfs::exists(p)) << p;
        EXPECT_NE(r.out.find("Removed " + p.string() + ", a temporary file left by a run that was killed\n"),
                  std::string::npos) << r.out;
    }
    EXPECT_TRUE(stdfs::exists(node.dir("M") / ".8.MSG.tmpyoung1"));
    EXPECT_TRUE(stdfs::exists(node.dir("M") / ".keep"));
}

TEST_F(Placement, SecondRunChangesNothing) {
    node.write_config();
    node.receive("NASA", "FOO.ZIP", payload(5000, 'q'), "Moon", kFileDate);
    node.receive("LOCAL", "BAR.ZIP", "bar", "Bar", kFileDate, "IN000002.TIC");
    ASSERT_EQ(node.run().status, 0);
    const auto after_first = node.snapshot();
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});

    const RunResult second = node.run();
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(node.snapshot(), after_first);
    EXPECT_EQ(second.err.find("Deleting orphan tic"), std::string::npos);
}

TEST_F(Placement, MoveOntoAnOlderLongerFileReplacesIt) {
    struct Case {
        const char* what;
        bool cross_fs;
    };
    for (const Case c : {Case{"same file system", false}, Case{"across file systems", true}}) {
        SCOPED_TRACE(c.what);
        if (c.cross_fs && !node.second_is_other_fs) {
            GTEST_SKIP() << "no second file system at /dev/shm";
        }
        PlacementNode fresh;
        const stdfs::path area_dir = c.cross_fs ? fresh.second / "A" : fresh.dir("A");
        stdfs::create_directories(area_dir);
        if (c.cross_fs) fresh.areas[0].move.set("D:\\A\\");
        fresh.write_config();
        write_file(area_dir / "FOO.ZIP", std::string(100'000, 'o'));
        const std::string data = payload(40'000, 'n');
        fresh.receive("NASA", "FOO.ZIP", data, "Newer", kFileDate);

        const RunResult r = fresh.run();
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(area_dir / "FOO.ZIP"), data);
        EXPECT_EQ(names_in(area_dir), std::vector<std::string>{"FOO.ZIP"});  // no temporary left
        EXPECT_EQ(names_in(fresh.dir("I")), std::vector<std::string>{});
        const auto h = FileLineRecord::decode(bytes(read_file(fresh.dir("V") / "AREA2" / "FLH00123.BBS")));
        EXPECT_EQ(h.FSize, 40'000);
        EXPECT_EQ(h.FDate, dat2int(1994, 3, 5));  // the file keeps its own date either way
    }
}

// A host file that cannot be opened defers the listing alone: the files are placed, recorded
// and forwarded, their TICs stay claimed, the run says why and ends with status 2; the run after
// the fault is mended lists each file once and sends nothing twice.
TEST_F(Placement, HostFileThatCannotBeOpenedDefersTheListingUntilARunCanWriteIt) {
    stdfs::remove_all(node.dir("V") / "AREA2");
    node.write_config();
    node.receive("NASA", "FOO.ZIP", "data", "Moon", kFileDate);
    node.receive("NASA", "BAR.ZIP", "more", "Later", kFileDate, "IN000002.TIC");

    RunResult r = node.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Unable to Open C:\\V\\AREA2\\FLT00123.BBS\n  cannot open "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Deferred C:\\I\\IN000001.TIC: the file base was not written: "),
              std::string::npos) << r.out;
    EXPECT_NE(r.err.find("  Work deferred to the next run: "), std::string::npos) << r.err;
    EXPECT_FALSE(stdfs::exists(node.dir("C") / "TIC_IN.USE"));
    EXPECT_EQ(read_file(node.dir("C") / "DUPES" / "NASA.DUP").size(), 44u);
    EXPECT_EQ(names_in(node.dir("M")).size(), 6u);
    EXPECT_EQ(names_in(node.dir("I")), (std::vector<std::string>{"IN000001.TIC", "IN000002.TIC"}));

    stdfs::create_directories(node.dir("V") / "AREA2");
    r = node.run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(node.dir("V") / "AREA2" / "FLH00123.BBS").size(), 2u * 128u);
    EXPECT_EQ(read_file(node.dir("V") / "FFIDX.BBS").size(), 2u * 20u);
    EXPECT_EQ(read_file(node.dir("C") / "DUPES" / "NASA.DUP").size(), 44u);
    EXPECT_EQ(names_in(node.dir("M")).size(), 6u);
    EXPECT_EQ(names_in(node.dir("C") / "HOLD").size(), 6u);
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
    EXPECT_EQ(names_in(node.dir("C") / "WORK"), std::vector<std::string>{});
}

TEST_F(Placement, FailedMoveKeepsTheTicClaimedForTheNextRun) {
    node.write_config();
    stdfs::create_directories(node.dir("A") / "FOO.ZIP" / "in-the-way");
    node.receive("NASA", "FOO.ZIP", "data", "Moon", kFileDate);

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Unable to move C:\\I\\FOO.ZIP to C:\\A\\FOO.ZIP"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(node.dir("I")), (std::vector<std::string>{"FOO.ZIP", "IN000001.TIC"}));
    EXPECT_FALSE(stdfs::exists(node.dir("C") / "DUPES" / "NASA.DUP"));
    EXPECT_EQ(names_in(node.dir("M")), std::vector<std::string>{});
    EXPECT_FALSE(stdfs::exists(node.dir("V") / "AREA2" / "FLH00123.BBS"));

    // With the obstacle gone the next run takes it.
    stdfs::remove_all(node.dir("A") / "FOO.ZIP");
    ASSERT_EQ(node.run().status, 0);
    EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "data");
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
    EXPECT_EQ(names_in(node.dir("M")).size(), 3u);
}

// A node upgraded while a TIC was claimed: the journal an earlier version left, one file named
// after the TIC in the one-TIC form, is finished by the next run and deleted.
TEST_F(Placement, AJournalOfTheEarlierFormIsFinished) {
    const stdfs::path work = leave_a_claim(node);

    // The same claim and steps as the earlier version wrote them.
    FixedClock clock(0);
    DosFs fs(work.string(), DriveMap{}, clock);
    Result<JournalContents> left = read_journal(fs, "00000001.JOB");
    ASSERT_TRUE(left.is_ok());
    ASSERT_EQ(left->entries.size(), 1u);
    std::string earlier = encode_journal_claim(0, left->entries[0].claim);
    for (const auto& [key, value] : left->entries[0].lines)
        earlier += key + (value.empty() ? "" : " " + value) + "\n";
    stdfs::remove(work / "00000001.JOB");
    write_file(work / "IN000001.JOB", earlier);

    const RunResult r = node.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Finishing the work an earlier run claimed"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(node.dir("A") / "FOO.ZIP"), "data");
    EXPECT_EQ(names_in(node.dir("I")), std::vector<std::string>{});
    EXPECT_EQ(names_in(node.dir("M")).size(), 3u);
    EXPECT_EQ(names_in(work), std::vector<std::string>{});
}

}  // namespace
}  // namespace marl::placement_e2e
