/*
 * Drives the start-up steps, the form and the area list of the hatch program against real files in
 * a temporary directory, with scripted keys and mouse presses in place of a terminal. The fixture
 * writes a configuration; a test alters it, calls start() to build a fresh program over it, queues
 * events in a backend and passes that to run(). When the script runs out, the program stops where
 * it was waiting, so the screen and the public fields can be read in that state. The directory,
 * the clock and the output stream outlive a start(), so tests that start more than once reset what
 * they need.
 */
#include "hatch/marlpost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/dos/node_lock.h"
#include "shared/records/config_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;
using test::read_file;
using test::write_file;

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TICAREA make_area(std::string_view tag, std::string_view move) {
    TICAREA a;
    a.name.set(tag);
    a.move.set(move);
    return a;
}

// A configuration directory: NETMAIL, HOLD, DUPES, FILES, and the three configuration files with
// two areas, NEWS (linked to node slot 3 for sending) and MISC (no links).
class HatchDir : public ::testing::Test {
  protected:
    // areas_ and nodes_ stay members so that a test can change them and call write_config() again
    // before it starts the program.
    HatchDir() {
        for (const char* d : {"NETMAIL", "HOLD", "DUPES", "FILES"}) fsys::create_directories(root_ / d);
        // The closing slash matters: find_newmsg() appends "*.MSG" directly to this text, so
        // without it the search would look beside NETMAIL instead of in it.
        dir_.mail.set((root_ / "NETMAIL").string() + "/");
        nodes_[3].to = NetRecord{1, 100, 7, 0};
        nodes_[3].from = NetRecord{1, 100, 5, 0};
        nodes_[3].password.set("PWC");
        TICAREA news = make_area("NEWS", "FILES\\");
        // Two flags per slot: nodes marks the link itself, send its direction. A link can also be
        // for receiving only.
        news.nodes.set(3, true);
        news.send.set(3, true);
        areas_ = {news, make_area("MISC", "FILES\\MISC\\")};
        write_config();
    }
    // Writes just these three files. A marlock.toml that a test has placed stays as it is, and an
    // AREAS.TIC written by hand is replaced.
    void write_config() {
        write_file(root_ / "DIR.TIC", as_text(encode_dir_tic(dir_)));
        write_file(root_ / "NODES.TIC", as_text(encode_nodes_tic(nodes_)));
        write_file(root_ / "AREAS.TIC", as_text(encode_areas_tic(areas_)));
    }
    std::string data_dir() const { return fsys::path(MARL_HATSCRN_PATH).parent_path().string(); }

    // Builds the file system first, because the program keeps a reference to it. The new program
    // has empty form fields, while text from an earlier start is still in out_.
    Status start() {
        fs_.emplace(root_.string(), DriveMap{}, clock_);
        post_.emplace(*fs_, clock_, random_, out_, data_dir());
        return post_->start(dv_);
    }
    // True when the program quit by itself rather than waiting for more input.
    bool run(ScriptedBackend& backend) {
        // The console is kept in the fixture after the run, so row() can read the last screen. A
        // script that ends without quitting throws ScriptExhausted, which here is the normal way
        // to stop with the form or the list still showing.
        con_.emplace(backend, dv_);
        try {
            post_->run(*con_);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    std::string row(int y, int x1 = 1, int x2 = 80) const { return con_->screen().text(y, x1, x2); }
    std::vector<std::string> hold_files() const { return test::names_in(root_ / "HOLD"); }

    // Declaration order counts from here on: root_ is taken from temp_, and post_ refers to the
    // file system, clock, random source and stream declared before it. Destruction runs in
    // reverse, so the program goes before the things it uses.
    const test::TempDir temp_{"mp"};  // short: the netmail subject carries host paths
    const fsys::path root_ = temp_.path();
    TICDIR dir_;
    NodeTable nodes_{};
    std::vector<TICAREA> areas_;
    FixedClock clock_{762893110, -5 * 3600, "EST"};
    DosRandom random_{7};
    Desqview dv_;
    std::ostringstream out_;
    std::optional<DosFs> fs_;
    std::optional<Marlpost> post_;
    std::optional<Console> con_;
};

TEST_F(HatchDir, StartUpFailuresPrintTheirMessage) {
    const struct { const char* missing; std::string_view message; } cases[] = {
        {"DIR.TIC", kNoDirTicHatch},
        {"NODES.TIC", kNoNodesTicHatch},
        {"AREAS.TIC", kNoAreasTicHatch},
    };
    for (const auto& c : cases) {
        // Puts back the file that the previous round removed, so that just one is missing at a
        // time.
        write_config();
        fsys::remove(root_ / c.missing);
        out_.str("");
        EXPECT_FALSE(start()) << c.missing;
        // The system's own line, then the path and the cause, then where the files are taken from.
        EXPECT_EQ(out_.str(),
                  std::string(c.message) + "  cannot open " + (root_ / c.missing).string() +
                      ": No such file or directory\n  AREAS.TIC, NODES.TIC and DIR.TIC are taken "
                      "from the configuration directory " +
                      root_.string() +
                      "\n  (marlset or marlcfg import creates them; --config DIR names another "
                      "directory)\n");
    }
}

// While marlcfg replaces the configuration (it holds the directory's lock), marlpost waits to
// read it, and gives up with a message rather than read a mixture of two configurations.
TEST_F(HatchDir, ConfigurationBeingReplacedIsWaitedFor) {
    // Taken with no waiting time, as nobody else holds it yet. It conflicts with the shared lock
    // that read_config() asks for.
    Result<NodeLock> replacing =
        NodeLock::take(root_.string(), kConfigLock, NodeLock::Mode::Exclusive, clock_,
                       std::chrono::milliseconds(0), "busy");
    ASSERT_TRUE(replacing);
    EXPECT_FALSE(start());
    EXPECT_EQ(out_.str().rfind("Unable to read the configuration in " + root_.string() + ": ", 0), 0u)
        << out_.str();
    // read_config() allows 30 seconds for the lock. The time passes on the fixed clock, which
    // counts the sleeping asked of it.
    EXPECT_GE(clock_.slept_ms(), 30000);

    {
        // Moving the lock into this block's variable releases it at the closing brace, before the
        // second start.
        const NodeLock released = std::move(*replacing);
    }
    out_.str("");
    EXPECT_TRUE(start()) << out_.str();
}

TEST_F(HatchDir, AFaultInMarlockTomlIsAStartUpFailureNamingItsLine) {
    write_config();
    // The fault is on the third line: 0 lies just below the permitted range of 1 to 525600. The
    // settings are read before DIR.TIC, so this message comes out alone.
    write_file(root_ / "marlock.toml", "[outbound]\nmode = 'msg'\nbsy_stale_minutes = 0\n");
    EXPECT_FALSE(start());
    EXPECT_EQ(out_.str(), (root_ / "marlock.toml").string() +
                              ":3: [outbound] bsy_stale_minutes: must be a whole number from 1 "
                              "to 525600\n");
}

// A node without the BBS: an area tied to a host file area stops the program, naming the area;
// with every area untied it starts.
TEST_F(HatchDir, WithoutTheBbsAnAreaTiedToTheBbsStopsTheStart) {
    write_file(root_ / "marlock.toml", "[host]\nbbs = \"none\"\n");
    ASSERT_TRUE(start()) << out_.str();
    // Ties MISC alone, so the report has one area line. The first start, with both areas untied,
    // shows that the setting by itself does not stop the program.
    areas_[1].num = 12;
    write_config();
    out_.str("");
    EXPECT_FALSE(start());
    EXPECT_EQ(out_.str(), "This node runs without the BBS (bbs = \"none\" in " +
                              (root_ / "marlock.toml").string() +
                              "), but areas are tied to the BBS's file areas:\n"
                              "  area MISC is tied to host file area 12\n"
                              "  Untie them in marlset (the area's host area: NONE), or set the "
                              "BBS up.\n");
}

TEST_F(HatchDir, NextMessageNumberAndWholeAreaRecords) {
    // The expected number is 11, one above the highest: 10 must beat 3 by value, although "3.MSG"
    // sorts after "10.MSG" as text. README has no number, and 99.TXT does not match the search for
    // *.MSG.
    for (const char* name : {"3.MSG", "10.MSG", "2.MSG", "README.MSG", "99.TXT"})
        write_file(root_ / "NETMAIL" / name, "x");
    fsys::create_directories(root_ / "NETMAIL" / "50.MSG");  // a directory is no message
    // The count comes from an integer division of the file length by the record size, which gives
    // two whole records for 500 bytes.
    write_file(root_ / "AREAS.TIC", std::string(500, '\0'));
    ASSERT_TRUE(start());
    EXPECT_EQ(post_->newmsg, 11u);
    EXPECT_EQ(post_->maxareas, 2);

    // A missing netmail directory is no start-up failure here: nothing is found and numbering
    // begins at 1.
    fsys::remove_all(root_ / "NETMAIL");
    ASSERT_TRUE(start());
    EXPECT_EQ(post_->newmsg, 1u);
}

TEST_F(HatchDir, FieldsAreUpperCasedExceptTheDescription) {
    write_file(root_ / "FILES" / "NEWS.ZIP", "hello");
    ASSERT_TRUE(start());
    // Longer than the 71 columns the form shows, so the stored text and the visible part can be
    // told apart.
    const std::string desc(75, 'd');
    ScriptedBackend b;
    b.ext(scan::kF3).type("files\\news.zip").key(kKeyEnter);
    b.ext(scan::kF4).type(desc).key(kKeyEnter);
    b.press(MouseButton::Left, 3, 5).type("old.zip").key(kKeyEnter);
    ASSERT_FALSE(run(b));
    EXPECT_EQ(post_->hatch.file, "FILES\\NEWS.ZIP");
    EXPECT_EQ(post_->hatch.desc, desc);
    EXPECT_EQ(post_->hatch.replace, "OLD.ZIP");
    EXPECT_EQ(row(4, 8, 78), "FILES\\NEWS.ZIP" + std::string(57, ' '));
    // Columns 8 to 78 must show the first 71 characters. Column 79 is compared with itself, so
    // whatever stands there is accepted.
    EXPECT_EQ(row(6, 8, 79), std::string(71, 'd') + row(6, 79, 79));
    EXPECT_EQ(row(25).find(kFileNotFound), std::string::npos);
}

TEST_F(HatchDir, FileSearchCountsNormalFilesOnly) {
    write_file(root_ / "FILES" / ".HIDDEN", "x");
    write_file(root_ / "FILES" / "NEWS.ZIP", "x");
    // In order: a directory, a name starting with a dot, a missing file, an empty field, and a
    // directory with a closing backslash. They are typed in upper case so that the field can be
    // compared with them directly.
    const char* typed[] = {"FILES", "FILES\\.HIDDEN", "FILES\\NONE.ZIP", "", "FILES\\"};
    for (const char* text : typed) {
        ASSERT_TRUE(start());
        ScriptedBackend b;
        b.ext(scan::kF3).type(text).key(kKeyEnter);
        ASSERT_FALSE(run(b));
        EXPECT_EQ(row(25, 1, 15), kFileNotFound) << text;
        // A failed search only warns: the typed text stays in the field.
        EXPECT_EQ(post_->hatch.file, text);
    }
}

TEST_F(HatchDir, EscKeepsTheFileFieldAndStillSearches) {
    ASSERT_TRUE(start());
    ScriptedBackend b;
    b.ext(scan::kF3).type("none.zip").key(kKeyEnter);
    b.ext(scan::kF4).type("x").key(kKeyEnter);  // clears the status line
    // Esc drops "abc" and keeps NONE.ZIP, then the search runs again on the kept name. The message
    // had been cleared by the edit before, so seeing it again proves the second search.
    b.press(MouseButton::Left, 30, 4).type("abc").key(kKeyEsc);
    ASSERT_FALSE(run(b));
    EXPECT_EQ(post_->hatch.file, "NONE.ZIP");
    EXPECT_EQ(row(25, 1, 15), kFileNotFound);
}

TEST_F(HatchDir, TypedAreaIsLookedUpWithoutRegardToCase) {
    // "MIS" and "MISCX" guard against matching by prefix in either direction.
    const struct { const char* typed; bool found; } cases[] = {
        {"misc", true}, {"MIS", false}, {"MISCX", false}, {"news", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(start());
        ScriptedBackend b;
        b.ext(scan::kF1).type(c.typed).key(kKeyEnter);
        ASSERT_FALSE(run(b));
        std::string upper(c.typed);
        // The cast to unsigned char is needed because toupper() is undefined for negative values
        // other than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(post_->hatch.area, upper);
        EXPECT_EQ(row(3, 8, 15), (upper + "        ").substr(0, 8));
        if (c.found) {
            // A match fills the file field with the area's own directory, ready for a file name to
            // be added.
            EXPECT_EQ(post_->hatch.file, std::string(post_->TicArea.move.str())) << c.typed;
            EXPECT_NE(post_->hatch.file, "");
        } else {
            EXPECT_EQ(post_->hatch.file, "") << c.typed;
            EXPECT_EQ(row(25, 1, 34), kNoMatchingArea) << c.typed;
            // A failed look-up reads through to the last record and leaves it in TicArea, although
            // the form holds another tag. That is why tic_send() compares the two before it sends.
            EXPECT_EQ(post_->TicArea.name.str(), "MISC");  // the last record read
        }
    }
}

// The list's page after a sequence of events: each case runs from a fresh start and reads the
// screen where the program waits for more input.
TEST_F(HatchDir, AreaListPages) {
    areas_.clear();
    for (int i = 1; i <= 25; ++i) areas_.push_back(make_area("A" + std::to_string(i), "D\\"));
    write_config();
    using Script = std::function<void(ScriptedBackend&)>;
    // With 25 areas and 20 to a page, PgDn goes from 1 to 21, and a second one stops at 25 instead
    // of 41. PgUp then goes back 20 to 5, and once more stops at 1. The mouse marks at column 49,
    // rows 21 and 2, do the same as the keys.
    const struct { const char* what; Script script; int first; int count; } cases[] = {
        {"open", [](ScriptedBackend&) {}, 1, 20},
        {"PgDn", [](ScriptedBackend& b) { b.ext(scan::kPgDn); }, 21, 5},
        {"PgDn twice", [](ScriptedBackend& b) { b.ext(scan::kPgDn).press(MouseButton::Left, 49, 21); }, 25, 1},
        {"then PgUp", [](ScriptedBackend& b) { b.ext(scan::kPgDn).ext(scan::kPgDn).ext(scan::kPgUp); }, 5, 20},
        {"then back mark",
         [](ScriptedBackend& b) {
             b.ext(scan::kPgDn).ext(scan::kPgDn).ext(scan::kPgUp).press(MouseButton::Left, 49, 2);
         },
         1, 20},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(start());
        ScriptedBackend b;
        b.ext(scan::kF2);
        c.script(b);
        ASSERT_FALSE(run(b)) << c.what;
        char first[16];
        // Five columns of number, a space, and the tag filled to eight: 14 characters, exactly
        // columns 31 to 44.
        std::snprintf(first, sizeof first, "%5d A%-7d", c.first, c.first);
        EXPECT_EQ(row(2, 31, 44), first) << c.what;
        // The list starts on row 2, so five entries end on row 6.
        const int last_row = c.count + 1;
        std::snprintf(first, sizeof first, "%5d", c.first + c.count - 1);
        EXPECT_EQ(row(last_row, 31, 35), first) << c.what;
        // On a short page the row below the last entry must be blank, with nothing left over from
        // the fuller page before it. A full page has no such row to check.
        if (c.count < 20) {
            EXPECT_EQ(row(last_row + 1, 31, 35), "     ") << c.what;
        }
    }
}

TEST_F(HatchDir, AreaListChoosesAndCloses) {
    areas_.clear();
    for (int i = 1; i <= 25; ++i) areas_.push_back(make_area("A" + std::to_string(i), "D" + std::to_string(i) + "\\"));
    write_config();
    using Script = std::function<void(ScriptedBackend&)>;
    // Rows are chosen by 1 to 9 and then letters, so "a" is the tenth and "K" the twentieth. On
    // the page that starts at 21, K would mean area 40 and screen row 15 area 34; both fall back
    // to the last area, 25. Esc and the right button keep the earlier choice, or take the first
    // area when there was none.
    const struct { const char* what; Script script; const char* tag; } cases[] = {
        {"Esc with none chosen", [](ScriptedBackend& b) { b.key(kKeyEsc); }, "A1"},
        {"key a is the tenth", [](ScriptedBackend& b) { b.key('a'); }, "A10"},
        {"K on the last page", [](ScriptedBackend& b) { b.ext(scan::kPgDn).key('K'); }, "A25"},
        {"press on an empty row", [](ScriptedBackend& b) { b.ext(scan::kPgDn).press(MouseButton::Left, 30, 15); }, "A25"},
        {"press on row 4", [](ScriptedBackend& b) { b.press(MouseButton::Left, 40, 4); }, "A3"},
        {"Esc after a choice",
         [](ScriptedBackend& b) { b.key('3').ext(scan::kF2).push(Key::ch(kKeyEsc)); }, "A3"},
        {"right button after a choice",
         [](ScriptedBackend& b) { b.key('5').ext(scan::kF2).press(MouseButton::Right, 40, 4); }, "A5"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(start());
        ScriptedBackend b;
        b.ext(scan::kF2);
        c.script(b);
        // F7 follows the choice, so run() must return true: the list has closed and the form is
        // handling keys again.
        b.ext(scan::kF7);
        ASSERT_TRUE(run(b)) << c.what;
        EXPECT_EQ(post_->hatch.area, c.tag) << c.what;
        // Skips the leading "A" of the tag: A10 expects "D10\", which shows that the record itself
        // was read and not just its tag.
        EXPECT_EQ(post_->hatch.file, "D" + std::string(c.tag + 1) + "\\") << c.what;
    }
}

TEST_F(HatchDir, QuitLeavesAClearedScreen) {
    // Both ways out are tried, F7 and a left press on row 1, and each must leave the same screen.
    for (const bool by_mouse : {false, true}) {
        ASSERT_TRUE(start());
        ScriptedBackend b;
        b.key('x').press(MouseButton::Right, 65, 1).press(MouseButton::Left, 71, 1);
        if (by_mouse) b.press(MouseButton::Left, 64, 1); else b.ext(scan::kF7);
        ASSERT_TRUE(run(b));
        for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(y), std::string(80, ' ')) << y;
        // Foreground 15 on background 0, the white on black that run() promises to leave behind.
        EXPECT_EQ(con_->attr(), 0x0F);
    }
}

}  // namespace
}  // namespace marl
