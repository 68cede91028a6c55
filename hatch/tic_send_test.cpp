// F6 on the form, checked on the files written: the TIC in HOLD, the netmail message, the
// duplicate record, and the announced file left where it lies.
#include <gtest/gtest.h>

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
    // waits for more input (so that the screen can be read).
    void run(ScriptedBackend& b, bool stay = false) {
        fs_.emplace(root_.string(), DriveMap{}, clock_);
        post_.emplace(*fs_, clock_, random_, out_,
                      fsys::path(MARL_HATSCRN_PATH).parent_path().string());
        ASSERT_TRUE(post_->start(dv_));
        if (!stay) b.ext(scan::kF7);
        con_.emplace(b, dv_);
        try {
            post_->run(*con_);
        } catch (const ScriptExhausted&) {
            ASSERT_TRUE(stay);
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
              "File NEWS.ZIP\r\n"
              "Desc The news\r\n"
              "CRC 3610A686\r\n"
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
    EXPECT_EQ(std::string(message.c_str() + 72),
              (root_ / "FILES" / "NEWS.ZIP").string() + " " + (root_ / "HOLD" / tics[0]).string());
    EXPECT_EQ(test::names_in(root_ / "NETMAIL"), (std::vector<std::string>{"41.MSG", "42.MSG"}));

    EXPECT_EQ(dupes("NEWS"), "    NEWS.ZIP 3610A686\0"s);
    EXPECT_EQ(read_file(root_ / "FILES" / "NEWS.ZIP"), "hello");
    EXPECT_EQ(post_->newmsg, 43u);
    EXPECT_EQ(con_->screen().text(25), std::string(80, ' '));
    EXPECT_EQ(out_.str(), "");
}

// Mode bso from marlock.toml: the node's flow file names the file where it lies and the TIC;
// no netmail is written.
TEST_F(Hatching, ModeBsoListsTheFileAndTicInTheNodesFlowFile) {
    write_file(root_ / "marlock.toml", "[outbound]\nmode = 'bso'\nbso = 'outb'\nzone = 2\n");
    ScriptedBackend b;
    fill(b, "news", "news.zip", "The news", "");
    b.ext(scan::kF6);
    run(b, true);

    const std::vector<std::string> tics = hold();
    ASSERT_EQ(tics.size(), 1u);
    EXPECT_EQ(test::names_in(root_ / "NETMAIL"), std::vector<std::string>{"41.MSG"});
    // 1:100/7 lies in zone 1, beside the root of zone 2.
    EXPECT_EQ(read_file(root_ / "outb.001" / "00640007.flo"),
              (root_ / "FILES" / "NEWS.ZIP").string() + "\n^" + (root_ / "HOLD" / tics[0]).string() +
                  "\n");
    EXPECT_EQ(con_->screen().text(25), std::string(80, ' '));
}

// What the form's fields turn into: the TIC's file name and CRC and the duplicate record.
TEST_F(Hatching, FileFieldGivesNameCrcAndRecord) {
    const struct { const char* typed; const char* file_line; const char* crc; const char* dupe; } cases[] = {
        {"news.zip", "File NEWS.ZIP\r\n", "3610A686", "    NEWS.ZIP 3610A686"},
        {"none.zip", "File NONE.ZIP\r\n", "FFFFFFFF", "    NONE.ZIP FFFFFFFF"},
        {"", "File \r\n", "FFFFFFFF", "             FFFFFFFF"},  // only the area's directory
    };
    for (const auto& c : cases) {
        fsys::remove_all(root_ / "HOLD");
        fsys::remove_all(root_ / "DUPES");
        ScriptedBackend b;
        fill(b, "NEWS", c.typed, "d", "");
        b.ext(scan::kF6);
        run(b);
        const std::vector<std::string> tics = hold();
        ASSERT_EQ(tics.size(), 1u) << c.typed;
        const std::string tic = read_file(root_ / "HOLD" / tics[0]);
        EXPECT_NE(tic.find(c.file_line), std::string::npos) << tic;
        EXPECT_NE(tic.find("CRC "s + c.crc + "\r\n"), std::string::npos) << tic;
        EXPECT_EQ(tic.find("Replaces"), std::string::npos) << tic;
        EXPECT_EQ(dupes("NEWS"), c.dupe + "\0"s) << c.typed;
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
    EXPECT_EQ(con_->screen().text(25, 1, 16), "Unable to add to");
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
