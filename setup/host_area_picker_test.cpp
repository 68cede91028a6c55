/*
 * Drives the host file-area picker from the area form on a scripted console and checks what it
 * shows and what it stores. The fixture writes a host area file with a known number of areas. Each
 * test then opens the picker with F3 and plays keys or presses; a script that stops inside the
 * picker leaves its page on screen to be read. Choices are followed through the redrawn form and
 * the saved record. Nodes with no host areas, no BBS or no host file are covered too.
 */
#include "setup/host_area_picker.h"

#include <cstdio>
#include <functional>

#include "setup/area_editor_test_support.h"

namespace marl::test {
namespace {

class HostAreaPicker : public AreaEditorDir {
  protected:
    // FILES.IVR with `count` areas named "AREA 1", "AREA 2", ...
    void write_host_areas(int count) {
        std::string raw;
        for (int r = 0; r < count; ++r) {
            FilesIvrRecord rec;
            rec.Name = "AREA " + std::to_string(r + 1);
            raw += bytes(rec.encode());
        }
        write_file(host() / "FILES.IVR", raw);
        // Paging is bounded by this count and not by the file's length, so the two are set
        // together.
        set_maxfile(count);
    }
    std::string line(int i) const { return text(i + 2, 23, 58); }
    // Repeats the picker's own format, so a change to the line layout must be made here as well.
    static std::string shown(int num, std::string_view name) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "% 5d %-30.30s", num, std::string(name).c_str());
        return buf;
    }
};

// Each step starts the picker again from its first page, since opening it resets `ecur`.
TEST_F(HostAreaPicker, PagesOfTwentyStopAtTheLastAreaAndTheFirstPage) {
    write_host_areas(45);
    write_areas({tagged("A")});
    start();
    struct Step {
        const char* what;
        std::vector<std::uint8_t> keys;
        int first;  // host area shown on line 1
        int filled;
    };
    // With 45 areas `ecur` goes 0, 20, 40 and then stops at 44. One page up from 44 is 24, which
    // is why the fifth step begins at area 25.
    const std::vector<Step> steps = {
        {"opened", {}, 1, 20},
        {"second page", {scan::kPgDn}, 21, 20},
        {"third page", {scan::kPgDn, scan::kPgDn}, 41, 5},
        {"past the end: the last area alone", {scan::kPgDn, scan::kPgDn, scan::kPgDn}, 45, 1},
        {"back from there", {scan::kPgDn, scan::kPgDn, scan::kPgDn, scan::kPgUp}, 25, 20},
        {"PgUp on the first page", {scan::kPgUp}, 1, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ScriptedBackend backend;
        backend.ext(scan::kF3);
        for (std::uint8_t k : s.keys) backend.ext(k);
        // False because the script runs out while the picker is still waiting.
        EXPECT_FALSE(edit(backend));
        for (int i = 0; i < 20; ++i) {
            // Lines past the filled ones must show number 0 and a blank name.
            const int num = i < s.filled ? s.first + i : 0;
            EXPECT_EQ(line(i), shown(num, num ? "AREA " + std::to_string(num) : "")) << i;
        }
    }
}

// Every case begins with the area tied to 7 and "OLD", so a choice that does nothing can be told
// from one that unties the area.
TEST_F(HostAreaPicker, ChoicesTieOrUntieTheAreaAndReachTheFileOnSave) {
    struct Case {
        const char* what;
        std::function<void(ScriptedBackend&)> choose;
        int num;
        std::string ivr;
    };
    // Key b is line index 10, and on the page starting at area 21 that is area 31. A press on row
    // 5 is index 3, so area 4. On page three only areas 41 to 45 fill lines, so key 9 (index 8)
    // lands on an empty one.
    const std::vector<Case> cases = {
        {"key 3", [](ScriptedBackend& b) { b.key('3'); }, 3, "AREA 3"},
        {"key b on page two", [](ScriptedBackend& b) { b.ext(scan::kPgDn).key('b'); }, 31,
         "AREA 31"},
        {"key K", [](ScriptedBackend& b) { b.key('K'); }, 20, "AREA 20"},
        {"press on row 5", [](ScriptedBackend& b) { b.press(MouseButton::Left, 18, 5); }, 4,
         "AREA 4"},
        {"key 0", [](ScriptedBackend& b) { b.key('0'); }, 0, "NONE"},
        {"NONE hot spot", [](ScriptedBackend& b) { b.press(MouseButton::Left, 61, 23); }, 0,
         "NONE"},
        {"empty line", [](ScriptedBackend& b) { b.ext(scan::kPgDn).ext(scan::kPgDn).key('9'); }, 0,
         ""},
        {"keys L, z, ! and Esc", [](ScriptedBackend& b) { b.type("Lz!\x1b"); }, 7, "OLD"},
        {"right press", [](ScriptedBackend& b) { b.press(MouseButton::Right, 30, 5); }, 7, "OLD"},
    };
    write_host_areas(45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TICAREA a = tagged("A");
        a.num = 7;
        a.ivr.set("OLD");
        write_areas({a});
        start();
        ScriptedBackend backend;
        backend.ext(scan::kF3);
        c.choose(backend);
        EXPECT_FALSE(edit(backend));
        EXPECT_EQ(text(5, 21, 50), (c.ivr + std::string(30, ' ')).substr(0, 30));  // form redrawn
        // The form is still open, so the record is saved directly in order to compare the file.
        ASSERT_TRUE(saveticarea(*marlset_));
        a.num = static_cast<std::uint16_t>(c.num);
        a.ivr.set(c.ivr);
        EXPECT_EQ(areas_file(), encoded(a));
    }
}

// Paging down with no areas must keep `ecur` at 0 and not run below or past it.
TEST_F(HostAreaPicker, NoHostAreasShowsEmptyLines) {
    write_host_areas(0);
    write_areas({tagged("A")});
    Marlset& m = start();
    ScriptedBackend backend;
    backend.ext(scan::kF3).ext(scan::kPgDn);
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(m.ecur, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(line(i), shown(0, "")) << i;
}

// Without the BBS no host file is read (there is none here) and only "no host area" can be
// chosen: the line keys do nothing, 0 unties the area.
TEST_F(HostAreaPicker, WithoutTheBbsOnlyNoHostAreaCanBeChosen) {
    // The whole host directory goes, so any attempt to read a host file would find nothing.
    std::filesystem::remove_all(host());
    write_file(node() / "marlock.toml", "[host]\nbbs = \"none\"\n");
    TICAREA a = tagged("A");
    a.num = 7;
    a.ivr.set("OLD");
    write_areas({a});
    start();
    ScriptedBackend look;
    // A line key and a press on a line are both ignored, which leaves the picker open for the
    // checks below.
    look.ext(scan::kF3).key('3').press(MouseButton::Left, 30, 4);
    EXPECT_FALSE(edit(look));
    EXPECT_EQ(line(0), std::string(kWithoutBbsLine) + std::string(36 - kWithoutBbsLine.size(), ' '));
    for (int i = 1; i < 20; ++i) EXPECT_EQ(line(i), std::string(36, ' ')) << i;
    ScriptedBackend none;
    none.ext(scan::kF3).key('0');
    EXPECT_FALSE(edit(none));
    EXPECT_EQ(text(5, 21, 50), "NONE" + std::string(26, ' '));
    ASSERT_TRUE(saveticarea(*marlset_));
    a.num = 0;
    a.ivr.set("NONE");
    EXPECT_EQ(areas_file(), encoded(a));
}

// No host area file is written here, so the picker cannot open. The '1' that follows must not tie
// the area to anything.
TEST_F(HostAreaPicker, MissingHostFileKeepsTheEditorAndTheRecord) {
    TICAREA a = tagged("KEEP");
    a.num = 2;
    a.ivr.set("FILES");
    write_areas({a});
    start();
    ScriptedBackend backend;
    backend.ext(scan::kF3).key('1');
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(25, 1, 31), kNoHostFileAreas);
    EXPECT_EQ(text(3, 21, 28), "KEEP    ");  // still on the form
    ScriptedBackend leave;
    leave.key(kKeyEsc);
    // Leaving the form afterwards must still work and keep the record's earlier tie, number 2 and
    // "FILES".
    ASSERT_TRUE(edit(leave));
    EXPECT_EQ(areas_file(), encoded(a));
}

}  // namespace
}  // namespace marl::test
