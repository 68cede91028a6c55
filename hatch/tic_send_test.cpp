// F6 on the form, checked on the files written: the TIC in HOLD, the netmail message, the
// duplicate record, and the announced file left where it lies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "hatch/marlpost.h"
#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/records/config_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"

namespace marl {
namespace {

using namespace std::string_literals;
namespace fsys = std::filesystem;
using test::read_file;
using test::write_file;

// A file whose CRC-32 is 001685F0h.
constexpr std::string_view kCrcWithLeadingZero = "x31";

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// NEWS is linked to slot 3 (1:100/7, own address 1:100/5) for sending and to slot 4 for
// receiving only; EMPTY has no links.
class Hatching : public ::testing::Test {
  protected:
    Hatching() {
        for (const char* d : {"NETMAIL", "HOLD", "DUPES", "FILES"}) fsys::create_directories(root_ / d);
        TICDIR dir;
        dir.mail.set((root_ / "NETMAIL").string() + "/");
        NodeTable nodes{};
        nodes[3].to = NetRecord{1, 100, 7, 0};
        nodes[3].from = NetRecord{1, 100, 5, 0};
        nodes[3].password.set("PWC");
        nodes[4].to = NetRecord{1, 100, 8, 0};
        nodes[4].from = NetRecord{1, 100, 5, 0};
        TICAREA news, empty;
        news.name.set("NEWS");
        news.move.set("FILES\\");
        news.nodes.set(3, true);
        news.send.set(3, true);
        news.nodes.set(4, true);
        news.receive.set(4, true);
        empty.name.set("EMPTY");
        empty.move.set("FILES\\");
        write_file(root_ / "DIR.TIC", as_text(encode_dir_tic(dir)));
        write_file(root_ / "NODES.TIC", as_text(encode_nodes_tic(nodes)));
        write_file(root_ / "AREAS.TIC", as_text(encode_areas_tic({news, empty})));
        write_file(root_ / "NETMAIL" / "41.MSG", "older");
        write_file(root_ / "FILES" / "NEWS.ZIP", "hello");  // CRC-32 3610A686
    }

    // Starts and runs the script, then quits with F7 or, with `stay`, stops where the program
    // waits for more input (so that the screen can be read). `unprivileged`: the script runs as
    // nobody when this is root, who could read any file whatever its mode.
    void run(ScriptedBackend& b, bool stay = false, bool unprivileged = false) {
        fs_.emplace(root_.string(), DriveMap{}, clock_);
        post_.emplace(*fs_, clock_, random_, out_,
                      fsys::path(MARL_HATSCRN_PATH).parent_path().string());
        post_->set_log(log_);
        ASSERT_TRUE(post_->start(dv_));
        if (!stay) b.ext(scan::kF7);
        con_.emplace(b, dv_);
        if (unprivileged) {
            fsys::permissions(root_, fsys::perms::owner_all | fsys::perms::others_read |
                                         fsys::perms::others_exec);
        }
        std::optional<test::Unprivileged> nobody;
        if (unprivileged) nobody.emplace();
        try {
            post_->run(*con_);
        } catch (const ScriptExhausted&) {
            EXPECT_TRUE(stay);
        }
    }
    static void fill(ScriptedBackend& b, std::string_view area, std::string_view file,
                     std::string_view desc, std::string_view replace) {
        b.ext(scan::kF1).type(area).key(kKeyEnter);
        b.ext(scan::kF3).push(Key::ext(scan::kEnd)).type(file).key(kKeyEnter);
        b.ext(scan::kF4).type(desc).key(kKeyEnter);
        b.ext(scan::kF5).type(replace).key(kKeyEnter);
    }
    std::vector<std::string> hold() const { return test::names_in(root_ / "HOLD"); }
    std::string dupes(std::string_view tag) const {
        return read_file(root_ / "DUPES" / (std::string(tag) + ".DUP"));
    }
    static std::string path_line() {
        return "Path 1:100/5 762893110 Sat Mar 05 13:45:10 1994 EST\r\n";
    }

    const test::TempDir temp_{"mh"};  // short: the netmail subject carries host paths
    const fsys::path root_ = temp_.path();
    FixedClock clock_{762893110, -5 * 3600, "EST"};
    DosRandom random_{7};
    Desqview dv_;
    std::ostringstream out_;
    std::ostringstream log_;
    std::optional<DosFs> fs_;
    std::optional<Marlpost> post_;
    std::optional<Console> con_;
};

TEST_F(Hatching, OneTicAndMessagePerSendingNodeAndTheDuplicateRecord) {
    ScriptedBackend b;
    fill(b, "news", "news.zip", "The news", "old.zip");
    b.ext(scan::kF6);
    run(b, true);

    const std::vector<std::string> tics = hold();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_EQ(read_file(root_ / "HOLD" / tics[0]),
              "Area NEWS\r\n"
              "Origin 1:100/5\r\n"
              "From 1:100/5\r\n"
              "To 1:100/7\r\n"
              "File NEWS.ZIP\r\n"
              "Desc The news\r\n"
              "CRC 3610A686\r\n"
              "Size 5\r\n"
              "Replaces OLD.ZIP\r\n"
              "Created by Marlock v2.00 (Linux)\r\n" +
                  path_line() +
                  "Seenby 1:100/5\r\n"
                  "Seenby 1:100/7\r\n"
                  "Seenby 1:100/8\r\n"
                  "Pw PWC\r\n");
    const std::string message = read_file(root_ / "NETMAIL" / "42.MSG");
    ASSERT_GE(message.size(), 190u);
    EXPECT_EQ(std::string(message.c_str()), "Marlock v2.00");
    // The message attaches the file's copy in the spool, whose CRC the TIC carries.
    EXPECT_EQ(std::string(message.c_str() + 72),
              (root_ / "S" / "NEWS.ZIP").string() + " " + (root_ / "HOLD" / tics[0]).string());
    EXPECT_EQ(read_file(root_ / "S" / "NEWS.ZIP"), "hello");
    EXPECT_EQ(test::names_in(root_ / "NETMAIL"), (std::vector<std::string>{"41.MSG", "42.MSG"}));

    EXPECT_EQ(dupes("NEWS"), "    NEWS.ZIP 3610A686\0"s);
    EXPECT_EQ(read_file(root_ / "FILES" / "NEWS.ZIP"), "hello");
    EXPECT_EQ(post_->newmsg, 43u);
    EXPECT_EQ(con_->screen().text(25, 1, 38), "Hatched NEWS.ZIP into NEWS for 1 node ");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(log_.str(), "Sent 1:100/7 " + tics[0] + " 42.MSG\nHatched NEWS.ZIP into NEWS for 1 node\n");
}

// Mode bso from marlock.toml: the node's flow file names the file's copy in the spool and the
// TIC; no netmail is written.
TEST_F(Hatching, ModeBsoListsTheFileAndTicInTheNodesFlowFile) {
    write_file(root_ / "marlock.toml", "[outbound]\nmode = 'bso'\nbso = 'outb'\nzone = 2\n");
    fsys::create_directories(root_ / "outb");  // binkd's outbound root: never made
    ScriptedBackend b;
    fill(b, "news", "news.zip", "The news", "");
    b.ext(scan::kF6);
    run(b, true);

    const std::vector<std::string> tics = hold();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_EQ(test::names_in(root_ / "NETMAIL"), std::vector<std::string>{"41.MSG"});
    // 1:100/7 lies in zone 1, beside the root of zone 2.
    const std::string flow = (root_ / "outb.001" / "00640007.flo").string();
    EXPECT_EQ(read_file(flow), (root_ / "S" / "NEWS.ZIP").string() + "\n^" +
                                   (root_ / "HOLD" / tics[0]).string() + "\n");
    EXPECT_EQ(con_->screen().text(25, 1, 38), "Hatched NEWS.ZIP into NEWS for 1 node ");
    EXPECT_EQ(log_.str(), "Sent 1:100/7 " + tics[0] + " " + flow +
                              "\nHatched NEWS.ZIP into NEWS for 1 node\n");
}

// A file field that names no one readable file is refused on the status line, and nothing is
// written: no TIC, no message, no duplicate record.
TEST_F(Hatching, FileThatCannotBeReadIsRefused) {
    fsys::create_directories(root_ / "FILES" / "SUB.ZIP");
    write_file(root_ / "FILES" / "LOCKED.ZIP", "secret");
    fsys::permissions(root_ / "FILES" / "LOCKED.ZIP", fsys::perms::none);
    const std::string files = (root_ / "FILES").string();
    const struct { const char* typed; std::string status; } cases[] = {
        {"none.zip", "Cannot hatch " + files + "/NONE.ZIP: no such file"},
        {"", "Cannot hatch " + files + "/: it is a directory"},  // only the area's directory
        {"sub.zip", "Cannot hatch " + files + "/SUB.ZIP: it is a directory"},
        {"n*.zip", "Cannot hatch " + files + "/N*.ZIP: a wildcard names no single file"},
        {"locked.zip", "Cannot hatch " + files + "/LOCKED.ZIP: permission denied"},
    };
    for (const auto& c : cases) {
        ScriptedBackend b;
        fill(b, "NEWS", c.typed, "d", "");
        b.ext(scan::kF6);
        run(b, true, std::string_view(c.typed) == "locked.zip");
        EXPECT_EQ(con_->screen().text(25, 1, static_cast<int>(c.status.size())), c.status) << c.typed;
        EXPECT_TRUE(hold().empty()) << c.typed;
        EXPECT_EQ(test::names_in(root_ / "NETMAIL"), (std::vector<std::string>{"41.MSG"}));
        EXPECT_TRUE(test::names_in(root_ / "DUPES").empty()) << c.typed;
        EXPECT_EQ(log_.str(), "") << c.typed;
    }
}

// A status text too long for row 25 gives its brief form, never a cut one.
TEST_F(Hatching, LongRefusalIsShownBriefly) {
    const std::string name(60, 'N');
    ScriptedBackend b;
    fill(b, "NEWS", name, "d", "");
    b.ext(scan::kF6);
    run(b, true);
    EXPECT_EQ(con_->screen().text(25), "Cannot hatch the file: no such file" + std::string(45, ' '));
}

// The whole name goes into the TIC, so that it names the file the message attaches; the
// duplicate record keeps its 12 columns.
TEST_F(Hatching, LongFileNameIsWrittenWhole) {
    // In the configuration directory itself: the subject must still fit its 71 characters.
    write_file(root_ / "A_LONGER_NAME_19.ZIP", "hello");
    ScriptedBackend b;
    fill(b, "NEWS", "", "d", "");
    // Overwrites the area's directory "FILES\" from the field's start.
    b.ext(scan::kF3).push(Key::ext(scan::kHome)).type("a_longer_name_19.zip").key(kKeyEnter);
    b.ext(scan::kF6);
    run(b, true);
    const std::vector<std::string> tics = hold();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_NE(read_file(root_ / "HOLD" / tics[0]).find("\r\nFile A_LONGER_NAME_19.ZIP\r\n"),
              std::string::npos);
    const std::string message = read_file(root_ / "NETMAIL" / "42.MSG");
    ASSERT_GE(message.size(), 190u);
    EXPECT_EQ(std::string(message.c_str() + 72).substr(0, message.find(' ', 72) - 72),
              (root_ / "S" / "A_LONGER_NAME_19.ZIP").string());
    EXPECT_EQ(dupes("NEWS"), "A_LONGER_NAM 3610A686\0"s);
    EXPECT_EQ(con_->screen().text(25, 1, 49), "Hatched A_LONGER_NAME_19.ZIP into NEWS for 1 node");
}

// When no node could be sent the file, it is not recorded, so that it can be hatched again once
// the cause is mended; the status line sums the failure up and the log has its details.
TEST_F(Hatching, NothingSentRecordsNothing) {
    const std::string long_name(45, 'L');
    write_file(root_ / "FILES" / long_name, "hello");
    const struct { const char* what; std::string typed; std::string status; const char* detail; } cases[] = {
        {"no netmail directory", "news.zip", "1 node not sent: no such file or directory, see the log",
         "marlpost: No netmail written for 1:100/7: "},
        {"long subject", long_name, "1 node not sent: subject too long, see the log",
         "marlpost: Subject too long for 1:100/7, no netmail written: "},
    };
    for (const auto& c : cases) {
        fsys::remove_all(root_ / "NETMAIL");
        if (std::string_view(c.what) != "no netmail directory") fsys::create_directories(root_ / "NETMAIL");
        log_.str("");
        ScriptedBackend b;
        fill(b, "NEWS", c.typed, "d", "");
        b.ext(scan::kF6);
        run(b, true);
        EXPECT_EQ(con_->screen().text(25), c.status + std::string(80 - c.status.size(), ' ')) << c.what;
        EXPECT_TRUE(hold().empty()) << c.what;
        EXPECT_TRUE(test::names_in(root_ / "DUPES").empty()) << c.what;
        EXPECT_EQ(log_.str().rfind(c.detail, 0), 0u) << log_.str();
    }
}

TEST_F(Hatching, LeadingZerosOfTheCrcAreDropped) {
    write_file(root_ / "FILES" / "A.TXT", std::string(kCrcWithLeadingZero));
    ScriptedBackend b;
    fill(b, "NEWS", "a.txt", "d", "");
    b.ext(scan::kF6);
    run(b);
    EXPECT_EQ(dupes("NEWS"), "       A.TXT   1685F0\0"s);
    const std::vector<std::string> tics = hold();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_NE(read_file(root_ / "HOLD" / tics[0]).find("\r\nCRC 1685F0\r\n"), std::string::npos);
}

TEST_F(Hatching, SecondDispatchNumbersOnAndNoSendingNodeStillRecords) {
    ScriptedBackend b;
    fill(b, "NEWS", "news.zip", "first", "");
    b.ext(scan::kF6).ext(scan::kF6);
    b.ext(scan::kF2).key('2');
    b.ext(scan::kF3).push(Key::ext(scan::kEnd)).type("news.zip").key(kKeyEnter);
    b.ext(scan::kF6);
    run(b);
    EXPECT_EQ(hold().size(), 2u);
    EXPECT_EQ(test::names_in(root_ / "NETMAIL"),
              (std::vector<std::string>{"41.MSG", "42.MSG", "43.MSG"}));
    EXPECT_EQ(dupes("NEWS"), "    NEWS.ZIP 3610A686\0    NEWS.ZIP 3610A686\0"s);
    EXPECT_EQ(dupes("EMPTY"), "    NEWS.ZIP 3610A686\0"s);
    for (const std::string& tic : hold())
        EXPECT_NE(read_file(root_ / "HOLD" / tic).find(path_line()), std::string::npos);
}

TEST_F(Hatching, FailedDuplicateRecordIsShownAndTheNodesAreStillServed) {
    fsys::remove_all(root_ / "DUPES");
    write_file(root_ / "DUPES", "a file where the directory belongs");
    ScriptedBackend b;
    fill(b, "NEWS", "news.zip", "d", "");
    b.ext(scan::kF6);
    run(b, true);
    EXPECT_EQ(hold().size(), 1u);
    EXPECT_EQ(con_->screen().text(25, 1, 64),
              "Hatched the file into NEWS for 1 node; not recorded, see the log");
    EXPECT_NE(log_.str().find("marlpost: not recorded in DUPES\\NEWS.DUP: "), std::string::npos)
        << log_.str();
    EXPECT_EQ(out_.str(), "");
}

TEST_F(Hatching, UnmatchedOrMissingAreaSendsNothing) {
    for (const char* tag : {"NEWSX", ""}) {
        ScriptedBackend b;
        if (*tag) {
            b.ext(scan::kF2).key(kKeyEsc);  // NEWS in TicArea
        }
        fill(b, tag, "news.zip", "d", "");
        b.ext(scan::kF6);
        run(b, true);
        EXPECT_TRUE(hold().empty()) << tag;
        EXPECT_EQ(test::names_in(root_ / "NETMAIL"), (std::vector<std::string>{"41.MSG"}));
        EXPECT_TRUE(test::names_in(root_ / "DUPES").empty());
        EXPECT_EQ(con_->screen().text(25, 1, 34), kNoMatchingArea) << tag;
    }
}

}  // namespace
}  // namespace marl
