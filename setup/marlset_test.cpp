/*
 * Drives Marlset through start-up and the main menu on scratch configuration and host directories,
 * checking the messages, files, state and screen it leaves. A test arranges files and environment
 * first, then calls start(), which builds the editor, and reads the results through marlset_ and
 * out_. Screen tests then hand a script of events to run(), which needs a successful start-up
 * before it. A false result there means the script ran out while the program still waited, so con_
 * shows the screen where it stopped. The table for menu_action() needs no directories and runs on
 * bare input records.
 */
#include "setup/marlset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <tuple>

#include "setup/marlset_test_fixture.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;

// Reads image k straight from the compiled file, so the expected picture does not pass through the
// ScreenImages code under test. Images lie end to end, so image 2 starts at 2 * kScreenImageSize;
// bytes that cannot be read stay zero.
ScreenImage compiled_image(int k) {
    std::ifstream in(MARL_CFGSCRN_PATH, std::ios::binary);
    ScreenImage image{};
    in.seekg(static_cast<std::streamoff>(k) * static_cast<std::streamoff>(kScreenImageSize));
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image;
}

using test::write_file;

// A configuration directory and, beside it, the host BBS's directory that IVR names, holding
// CONFIG.IVR and CONSTANT.IVR with 45 host file areas.
class NodeDir : public test::MarlsetDir {
  protected:
    // A count other than 0, the initial value of maxfile, so that finding 45 there shows
    // CONSTANT.IVR was really read.
    NodeDir() : MarlsetDir("marlset_test") { set_maxfile(45); }

    // Files, permissions and env_ have to be arranged before this call, because the start-up steps
    // look at them here and report through out_.
    Status start() { return make().start(dv_); }

    // Runs the menu on a scripted console; true when the program left by itself (rather than
    // waiting for more input than the script has).
    bool run(ScriptedBackend& backend) { return run_menu(backend); }
};

TEST_F(NodeDir, FirstRunCreatesTheWorkDirectoriesAndEmptyFiles) {
    ASSERT_TRUE(start());
    // A start-up that succeeds prints nothing, even when it had to create everything.
    EXPECT_EQ(out_.str(), "");
    EXPECT_TRUE(fsys::is_directory(node() / "DUPES"));
    EXPECT_TRUE(fsys::is_directory(node() / "HOLD"));
    for (const char* name : {"DIR.TIC", "AREAS.TIC", "NODES.TIC"}) {
        ASSERT_TRUE(fsys::is_regular_file(node() / name)) << name;
        EXPECT_EQ(fsys::file_size(node() / name), 0u) << name;
    }
    Marlset& m = *marlset_;
    EXPECT_EQ(m.maxarea, 0);
    EXPECT_EQ(m.maxfile, 45);
    EXPECT_EQ(m.area, 0);
    EXPECT_TRUE(m.ticarea().is_open() && m.ticnode().is_open() && m.ticdir().is_open());
    // An empty NODES.TIC fills no slot, so the whole table keeps its zero value.
    EXPECT_EQ(m.TicNode, NodeTable{});
}

// NODES.TIC holds the nodes' passwords: 0600 whatever the umask (also one made wider before),
// and DUPES and HOLD are the node's user's only.
TEST_F(NodeDir, TheNodesPasswordsAreTheNodesUsersOnly) {
    write_file(node() / "NODES.TIC", "");
    // Set explicitly, because the mode write_file() leaves depends on the umask of whoever runs
    // the tests.
    fsys::permissions(node() / "NODES.TIC", fsys::perms(0644));
    // With this mask a plain 0777 directory request would give 0755, so finding 0700 below shows
    // that group and others were shut out on purpose.
    const mode_t old_mask = ::umask(022);
    // The umask belongs to the whole process, so the result is kept and the old mask put back
    // before any assertion can return from the test.
    const bool started_ok = start().is_ok();
    ::umask(old_mask);
    ASSERT_TRUE(started_ok) << out_.str();
    const auto mode = [&](const char* name) {
        return static_cast<unsigned>(fsys::status(node() / name).permissions());
    };
    EXPECT_EQ(mode("NODES.TIC"), 0600u);
    EXPECT_EQ(mode("DUPES"), 0700u);
    EXPECT_EQ(mode("HOLD"), 0700u);
}

TEST_F(NodeDir, ExistingFilesAndDirectoriesAreReadAndLeftAlone) {
    fsys::create_directories(node() / "dupes");  // found without regard to case
    write_file(node() / "dupes" / "TEST.DUP", "keep");
    fsys::create_directories(node() / "HOLD");
    write_file(node() / "AREAS.TIC", std::string(500, '\0'));  // two whole records and a part
    TICNODE first;
    first.to = {2, 250, 101, 0};
    first.password.set("SECRET");
    std::string nodes(25 * 130, '\0');  // longer than the 128 slots: the rest is not read
    first.encode(std::span(reinterpret_cast<std::uint8_t*>(nodes.data()), 25));
    // Offset 25 * 128 = 3200 is the first byte past the table, so the file carries real data there
    // that start-up must neither load nor cut off.
    nodes[25 * 128] = 7;
    write_file(node() / "NODES.TIC", nodes.substr(0, 25 * 130));
    TICDIR dir;
    dir.mail.set("C:\\MAIL\\");
    std::string dir_bytes(TICDIR::kSize, '\0');
    dir.encode(std::span(reinterpret_cast<std::uint8_t*>(dir_bytes.data()), dir_bytes.size()));
    write_file(node() / "DIR.TIC", dir_bytes.substr(0, 20));  // short: the rest reads as zero

    ASSERT_TRUE(start());
    Marlset& m = *marlset_;
    // The count is of whole records, so the partial third one does not add to it.
    EXPECT_EQ(m.maxarea, 2);
    EXPECT_EQ(m.TicNode[0], first);
    EXPECT_EQ(m.TicNode[1], TICNODE{});
    EXPECT_EQ(m.TicDir.mail.str(), "C:\\MAIL\\");
    // This tells the two spellings apart only on a file system that distinguishes case.
    EXPECT_FALSE(fsys::exists(node() / "DUPES"));  // the lower-case one was used
    EXPECT_TRUE(fsys::exists(node() / "dupes" / "TEST.DUP"));
    // The odd lengths must survive: start-up neither pads the partial area record, nor trims the
    // surplus nodes, nor fills up the short DIR.TIC.
    EXPECT_EQ(fsys::file_size(node() / "AREAS.TIC"), 500u);
    EXPECT_EQ(fsys::file_size(node() / "NODES.TIC"), 25u * 130);
    EXPECT_EQ(fsys::file_size(node() / "DIR.TIC"), 20u);
}

TEST_F(NodeDir, HostFilesInTheWorkingDirectoryServeWhenIvrIsUnset) {
    // An empty environment has no IVR, and the two renames take the files out of the host
    // directory, which leaves the working directory as the place to find them.
    env_ = MapEnvironment{};
    fsys::rename(host() / "CONFIG.IVR", node() / "CONFIG.IVR");
    fsys::rename(host() / "CONSTANT.IVR", node() / "CONSTANT.IVR");
    ASSERT_TRUE(start());
    EXPECT_EQ(marlset_->maxfile, 45);
}

class StartFailures : public NodeDir {};

// Each failure keeps its own first line; the lines after it say where the program looked.
TEST_F(StartFailures, EachFatalStepPrintsItsMessageWithWhereAndStops) {
    const fsys::path n = node(), h = host();
    // Ends the message when a host file was not found in any of the places listed. A file that was
    // found but cannot be read gets its reason instead, without this advice.
    const std::string ways_out =
        "  IVR is \"" + h.string() +
        "\"\n  Set IVR to the directory of the BBS's configuration files, or run without the "
        "BBS:\n  put bbs = \"none\" under [host] in " + (n / "marlock.toml").string() + "\n";
    // Shared ending for the three .TIC files, which are looked for in the configuration directory
    // and not through IVR.
    const std::string config_dir =
        "  AREAS.TIC, NODES.TIC and DIR.TIC are taken from the configuration directory " +
        n.string() +
        "\n  (marlset or marlcfg import creates them; --config DIR names another directory)\n";
    // Each case holds its name, the step that spoils the directories, the complete expected
    // output, and whether DUPES exists afterwards. That last flag pins the order of start-up: the
    // settings and host-file checks fail before any directory is made, while the .TIC files are
    // opened after it.
    const std::vector<std::tuple<const char*, std::function<void()>, std::string, bool>> cases = {
        {"no host config", [&] { fsys::remove(h / "CONFIG.IVR"); },
         "Cannot open ivr config file!\n  looked for " + (h / "CONFIG.1").string() +
             "\n  looked for " + (h / "CONFIG.IVR").string() + "\n  looked for " +
             (n / "CONFIG.1").string() + "\n  looked for " + (n / "CONFIG.IVR").string() + "\n" +
             ways_out,
         false},
        {"host config is a directory",
         [&] {
             // The file has to go first, since a directory cannot be created over it. The name is
             // then found but cannot be read as a file, which is a different failure from a
             // missing one.
             fsys::remove(h / "CONFIG.IVR");
             fsys::create_directory(h / "CONFIG.IVR");
         },
         "Cannot open ivr config file!\n  cannot read " + (h / "CONFIG.IVR").string() +
             ": Is a directory\n",
         false},
        {"no constant file", [&] { fsys::remove(h / "CONSTANT.IVR"); },
         "Cannot open ivr constant file!\n  looked for " + (h / "CONSTANT.IVR").string() +
             "\n  looked for " + (n / "CONSTANT.IVR").string() + "\n" + ways_out,
         false},
        {"DIR.TIC is a directory", [&] { fsys::create_directory(n / "DIR.TIC"); },
         "Cannot open DIR.TIC!\n  " + (n / "DIR.TIC").string() + " is a directory\n" + config_dir,
         true},
        {"AREAS.TIC is a directory", [&] { fsys::create_directory(n / "AREAS.TIC"); },
         "Cannot open AREAS.TIC!\n  " + (n / "AREAS.TIC").string() + " is a directory\n" +
             config_dir,
         true},
        {"NODES.TIC is a directory", [&] { fsys::create_directory(n / "NODES.TIC"); },
         "Cannot open NODES.TIC!\n  " + (n / "NODES.TIC").string() + " is a directory\n" +
             config_dir,
         true},
        {"a settings file that is wrong",
         [&] { write_file(n / "marlock.toml", "[host]\nbbs = 1\n"); },
         "marlset: " + (n / "marlock.toml").string() + ":2: [host] bbs: must be a text\n", false},
    };
    for (const auto& [what, arrange, message, dirs_made] : cases) {
        SCOPED_TRACE(what);
        // Rebuilt for every case, as a DUPES left by the DIR.TIC case would make a later check for
        // its absence fail.
        fsys::remove_all(n);
        fsys::remove_all(h);
        fsys::create_directories(n);
        fsys::create_directories(h);
        write_file(h / "CONFIG.IVR", bytes(ConfigRecord{}.encode()));
        write_file(h / "CONSTANT.IVR", bytes(ConstantFileRecord{}.encode()));
        // Runs after the valid host files are written, so the case spoils one thing in an
        // otherwise working set-up.
        arrange();
        // The comparison below is with the whole output, so text from the previous case must not
        // remain in front of it.
        out_.str("");
        const Status st = start();
        EXPECT_FALSE(st);
        EXPECT_EQ(out_.str(), message);
        EXPECT_EQ(fsys::exists(n / "DUPES"), dirs_made);
    }
}

// A node without the BBS needs none of its files.
TEST_F(NodeDir, WithoutTheBbsNoHostFileIsNeeded) {
    // With the whole directory gone, a start-up that still asked for a host file would fail here.
    fsys::remove_all(host());
    write_file(node() / "marlock.toml", "[host]\nbbs = \"none\"\n");
    Marlset& m = make();
    EXPECT_TRUE(m.start(dv_)) << out_.str();
    EXPECT_TRUE(m.without_bbs);
    // Keeps its initial 0, as no CONSTANT.IVR is read to set it.
    EXPECT_EQ(m.maxfile, 0);
    EXPECT_TRUE(fsys::exists(node() / "DIR.TIC"));
}

TEST_F(NodeDir, ReadOnlyConstantFileStopsTheEditor) {
    fsys::permissions(host() / "CONSTANT.IVR", fsys::perms::owner_read | fsys::perms::group_read);
    // Root passes permission checks whatever the mode bits say, so for that user the failure
    // cannot be arranged and the test is skipped.
    if (::access((host() / "CONSTANT.IVR").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user may write any file (root)";
    }
    EXPECT_FALSE(start());
    // The first line stands alone: the file was found, so there are no searched places to list.
    EXPECT_EQ(out_.str(), "Cannot open ivr constant file!\n");
}

TEST_F(NodeDir, MissingScreenFileNamesBothPlaces) {
    // The editor holds a reference to the file system, so the new fs_ must be in place before
    // marlset_ is built on it. Building it directly lets the test name a data directory that it
    // never creates.
    fs_.emplace(node().string(), DriveMap{}, clock_);
    marlset_.emplace(*fs_, env_, out_, (root_ / "nowhere").string());
    EXPECT_FALSE(marlset_->start(dv_));
    EXPECT_THAT(out_.str(), ::testing::HasSubstr("cfgscrn.dat"));
    EXPECT_THAT(out_.str(), ::testing::HasSubstr(node().string()));
    EXPECT_THAT(out_.str(), ::testing::HasSubstr((root_ / "nowhere").string()));
}

TEST_F(NodeDir, ScreenFileInTheWorkingDirectoryComesFirst) {
    ScreenImage marked = compiled_image(0);
    marked[0] = 'X';
    std::string file(reinterpret_cast<const char*>(marked.data()), marked.size());
    // One image is enough, since the main menu is image 0 and the run goes no further.
    write_file(node() / "cfgscrn.dat", file);
    ASSERT_TRUE(start());
    ScriptedBackend backend;
    // The empty script stops the program at its first wait, with the menu already drawn.
    EXPECT_FALSE(run(backend));
    EXPECT_EQ(con_->screen().at(1, 1).ch, 'X');
}

// Checks each label at both its end columns and in the gaps beside it: F1's ends at 14 and F2's
// starts at 17, so 15 and 16 must do nothing. Changing a range in menu_action() means changing the
// rows here and the hot spots in the screen layout test as well.
TEST(MenuAction, KeysAndRowOneLabels) {
    auto key = [](std::uint8_t c) { return MK_INPUT{kInOrdinaryKey, 0, 0, c, 0, 0, 0}; };
    // Same layout as an ordinary key, so only the input type separates them: 0x3B means F1 here
    // and ';' there.
    auto ext = [](std::uint8_t s) { return MK_INPUT{kInExtendedKey, 0, 0, s, 0, 0, 0}; };
    auto left = [](int x, int y) {
        return MK_INPUT{
            kInMousePress, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 1, 0, 0};
    };
    auto right = [](int x, int y) {
        return MK_INPUT{
            kInMousePress, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0, 0, 1};
    };
    using A = MenuAction;
    const std::vector<std::tuple<const char*, MK_INPUT, MenuAction>> cases = {
        {"F1", ext(scan::kF1), A::EditAreas},
        {"F2", ext(scan::kF2), A::EditNodes},
        {"F3", ext(scan::kF3), A::EditDirs},
        {"F4", ext(scan::kF4), A::Leave},
        {"F5", ext(scan::kF5), A::None},
        {"PgDn", ext(scan::kPgDn), A::None},
        {"Esc", key(kKeyEsc), A::None},
        {"Enter", key(kKeyEnter), A::None},
        {"ordinary 1", key('1'), A::None},
        {"ordinary ';' (F1's scan code)", key(0x3B), A::None},
        {"left 1,1", left(1, 1), A::None},
        {"left 2,1", left(2, 1), A::EditAreas},
        {"left 14,1", left(14, 1), A::EditAreas},
        {"left 15,1", left(15, 1), A::None},
        {"left 16,1", left(16, 1), A::None},
        {"left 17,1", left(17, 1), A::EditNodes},
        {"left 29,1", left(29, 1), A::EditNodes},
        {"left 30,1", left(30, 1), A::None},
        {"left 32,1", left(32, 1), A::EditDirs},
        {"left 44,1", left(44, 1), A::EditDirs},
        {"left 45,1", left(45, 1), A::None},
        {"left 47,1", left(47, 1), A::Leave},
        {"left 53,1", left(53, 1), A::Leave},
        {"left 54,1", left(54, 1), A::None},
        {"left 50,2", left(50, 2), A::None},
        {"right 50,1", right(50, 1), A::None},
        {"right 5,1", right(5, 1), A::None},
    };
    for (const auto& [what, input, expected] : cases) {
        EXPECT_EQ(menu_action(input), expected) << what;
    }
}

// Attribute 0x0F is background 0 in the high four bits and foreground 15 in the low four, the
// colours leave() sets before clearing. The assertion ends this helper at the first wrong cell,
// not the test that called it.
void expect_cleared_white_on_black(const ScreenBuffer& screen) {
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenCols; ++x) {
            const Cell c = screen.at(x, y);
            ASSERT_TRUE(c.ch == ' ' && c.attr == 0x0F) << "cell " << x << "," << y;
        }
    }
}

TEST_F(NodeDir, F4AndTheExitLabelLeaveWithTheScreenCleared) {
    const std::vector<std::pair<const char*, InputEvent>> exits = {
        {"F4", Key::ext(scan::kF4)},
        {"left press at 47,1", MousePress{MouseButton::Left, 47, 1}},
        {"left press at 53,1", MousePress{MouseButton::Left, 53, 1}},
    };
    for (const auto& [what, event] : exits) {
        SCOPED_TRACE(what);
        // Each way out gets a newly started editor, so nothing from the previous run can affect
        // it.
        ASSERT_TRUE(start());
        ScriptedBackend backend;
        backend.push(event);
        ASSERT_TRUE(run(backend));
        expect_cleared_white_on_black(con_->screen());
        expect_cleared_white_on_black(backend.drawn());  // sent to the terminal too
        EXPECT_EQ(con_->cursor_shape(), CursorShape::None);
    }
}

TEST_F(NodeDir, MenuShowsItsImageAndIgnoresEverythingButItsKeysAndLabels) {
    ASSERT_TRUE(start());
    ScriptedBackend backend;
    // The presses are near misses: the right button on the exit label, one column past that
    // label's end at 53, and one row below the area label.
    backend.type("a1\x1b\r")
        .ext(scan::kF5)
        .ext(scan::kPgDn)
        .press(MouseButton::Right, 50, 1)
        .press(MouseButton::Left, 54, 1)
        .press(MouseButton::Left, 5, 2);
    EXPECT_FALSE(run(backend));  // still waiting in the menu
    // Compares characters and colours of the full screen, so anything an ignored event wrote would
    // show.
    EXPECT_EQ(con_->screen().image(), compiled_image(cfg_image::kMainMenu));
    EXPECT_EQ(backend.drawn().image(), compiled_image(cfg_image::kMainMenu));
    EXPECT_EQ(con_->mouse, 1);
}

TEST_F(NodeDir, AreaEditorOpensFromTheMenuAndReturnsToIt) {
    const std::vector<std::tuple<const char*, InputEvent, int>> cases = {
        {"F1", Key::ext(scan::kF1), cfg_image::kAreaForm},
        {"area label", MousePress{MouseButton::Left, 2, 1}, cfg_image::kAreaForm},
        // F2 and F3 open the node list and directory editors: their dispatch is tested with them.
    };
    for (const auto& [what, event, image] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(start());
        {
            // The first pass stops inside the form by giving no further input; the second, below,
            // adds Esc to get back out.
            ScriptedBackend inside;
            inside.push(event);
            EXPECT_FALSE(run(inside));  // waiting in the area form
            const ScreenBuffer& screen = con_->screen();
            const ScreenImage expected = compiled_image(image);
            for (int y = 1; y <= 24; ++y) {
                if (y >= 3 && y <= 5) continue;  // the record's values
                for (int x = 1; x <= kScreenCols; ++x) {
                    // A cell takes two bytes, character then attribute: column 3 of row 1 is at 2
                    // * 2 = 4. Only the characters are compared here, not the colours.
                    const std::size_t at =
                        2 * static_cast<std::size_t>((y - 1) * kScreenCols + x - 1);
                    ASSERT_EQ(screen.at(x, y).ch, expected[at]) << x << "," << y;
                }
            }
            // The form counts from 1, so area 0 shows as 1, right-aligned in five columns, even
            // though the file has no record yet.
            EXPECT_EQ(screen.text(3, 73, 77), "    1");
        }
        ASSERT_TRUE(start());
        ScriptedBackend back;
        back.push(event).key(kKeyEsc);
        EXPECT_FALSE(run(back));  // back in the menu, waiting
        // main_menu() does not redraw after an editor returns, so the editor itself has to put the
        // menu image back.
        EXPECT_EQ(con_->screen().image(), compiled_image(cfg_image::kMainMenu));
        // The menu loop clears the event before it calls an editor, not after, so this checks that
        // the Esc that closed the form is not still held.
        EXPECT_EQ(con_->mk_input, MK_INPUT{});
        EXPECT_EQ(fsys::file_size(node() / "AREAS.TIC"), 0u);  // the blank form is not stored
    }
}

TEST_F(NodeDir, NoMouseMeansNoPointerCallsAndKeysStillWork) {
    ASSERT_TRUE(start());
    ScriptedBackend backend;
    // Must come before the run, which tests for a mouse as its first step.
    backend.set_has_mouse(false);
    // The press is on the exit label, and F4 follows so that the script also holds a way out by
    // keyboard.
    backend.press(MouseButton::Left, 47, 1).ext(scan::kF4);
    ASSERT_TRUE(run(backend));
    EXPECT_EQ(con_->mouse, 0);
    expect_cleared_white_on_black(con_->screen());
}

}  // namespace
}  // namespace marl
