/*
 * These tests open the area list from the form with F5 and choose, page or leave by script. When
 * the script ends inside the list, its page is on the screen to be checked; after a choice it is
 * the form with the loaded record. AREAS.TIC is filled with tags T1, T2 and so on, so a tag tells
 * which record was read.
 */
#include "setup/area_list.h"

#include <functional>

#include "setup/area_editor_test_support.h"

namespace marl::test {
namespace {

class AreaList : public AreaEditorDir {
  protected:
    void write_tags(int count) {
        std::vector<TICAREA> areas;
        for (int i = 1; i <= count; ++i) areas.push_back(tagged("T" + std::to_string(i)));
        write_areas(areas);
    }
};

TEST_F(AreaList, PagesStopAtTheLastArea) {
    write_tags(25);
    start();
    const std::vector<std::tuple<int, std::string, std::string>> pages = {
        // PgDn presses, line 1, line 2
        {0, "    1 T1      ", "    2 T2      "},
        {1, "   21 T21     ", "   22 T22     "},
        {2, "   25 T25     ", "              "},
    };
    for (const auto& [downs, first, second] : pages) {
        SCOPED_TRACE(downs);
        ScriptedBackend backend;
        backend.ext(scan::kF5);
        for (int i = 0; i < downs; ++i) backend.ext(scan::kPgDn);
        EXPECT_FALSE(edit(backend));
        EXPECT_EQ(text(2, 31, 44), first);
        EXPECT_EQ(text(3, 31, 44), second);
    }
}

TEST_F(AreaList, AChoiceLoadsThatArea) {
    struct Case {
        const char* what;
        int areas;
        std::function<void(ScriptedBackend&)> choose;
        int area;
    };
    const std::vector<Case> cases = {
        {"key 3", 25, [](ScriptedBackend& b) { b.key('3'); }, 2},
        {"key k", 25, [](ScriptedBackend& b) { b.key('k'); }, 19},
        {"beyond the end takes the last", 25,
         [](ScriptedBackend& b) { b.ext(scan::kPgDn).key('A'); }, 24},
        {"press on row 4 of page two", 25,
         [](ScriptedBackend& b) {
             b.press(MouseButton::Left, 49, 21).press(MouseButton::Left, 28, 4);
         },
         22},
        {"PgUp back to the first page", 25,
         [](ScriptedBackend& b) { b.ext(scan::kPgDn).press(MouseButton::Left, 49, 2).key('1'); },
         0},
        {"Esc keeps the area", 25, [](ScriptedBackend& b) { b.type("Lz\x1b"); }, 4},
        {"right press keeps the area", 25,
         [](ScriptedBackend& b) { b.press(MouseButton::Right, 30, 3); }, 4},
        {"no areas", 0, [](ScriptedBackend& b) { b.key('5'); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_tags(c.areas);
        Marlset& m = start();
        // Starting at 4 sets an area that was kept apart from one that fell back to 0.
        m.area = c.areas ? 4 : 0;
        ScriptedBackend backend;
        backend.ext(scan::kF5);
        c.choose(backend);
        EXPECT_FALSE(edit(backend));
        EXPECT_EQ(m.area, c.area);
        const std::string tag = c.areas ? "T" + std::to_string(c.area + 1) : "";
        // The tag on the form shows that the chosen record was loaded, not just that `area`
        // changed.
        EXPECT_EQ(text(3, 21, 28), (tag + "        ").substr(0, 8));
    }
}

// The list reads its tags from the file, so T1X can appear in it only if the form saved the edit
// before opening the list.
TEST_F(AreaList, TheRecordBeingLeftIsSavedAndListedWithItsEdit) {
    write_tags(3);
    start();
    ScriptedBackend backend;
    backend.ext(scan::kF1).type("x\r").ext(scan::kF5);
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(2, 31, 44), "    1 T1X     ");
    EXPECT_EQ(stored(0).name.str(), "T1X");
}

}  // namespace
}  // namespace marl::test
