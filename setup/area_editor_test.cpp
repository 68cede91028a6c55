/*
 * These tests drive the area form with scripted keys and presses and compare the screen, the
 * Marlset state and the exact bytes of AREAS.TIC. A test writes its records, calls `start` and
 * then runs `edit`. A script that ends without leaving the form makes `edit` return false with the
 * form still on the screen, which is what the screen checks rely on. A script that leaves returns
 * true, and by then the form has saved its record.
 */
#include "setup/area_editor.h"

#include <tuple>

#include "setup/area_editor_test_support.h"

namespace marl::test {
namespace {

using AreaForm = AreaEditorDir;

// From the first record PgUp stays put, two PgDn reach index 2 and the third stays there. Paging
// saves the record each time, so the equal bytes also show that decoding and encoding a record
// changes nothing.
TEST_F(AreaForm, PagingStopsAtBothEndsAndSavesTheRecordsUnchanged) {
    write_areas({tagged("A"), tagged("B"), tagged("C")});
    const std::string before = areas_file();
    Marlset& m = start();
    ScriptedBackend backend;
    backend.ext(scan::kPgUp).ext(scan::kPgDn).ext(scan::kPgDn).ext(scan::kPgDn);
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(m.area, 2);
    EXPECT_EQ(text(3, 21, 28), "C       ");
    EXPECT_EQ(text(3, 73, 77), "    3");
    EXPECT_EQ(areas_file(), before);

    // The second run starts at index 2, because `area` is kept between runs, so one step back
    // gives 1.
    ScriptedBackend back;
    back.press(MouseButton::Left, 79, 3).key(kKeyEsc);  // the previous-record hot spot
    ASSERT_TRUE(edit(back));
    EXPECT_EQ(m.area, 1);
    EXPECT_EQ(areas_file(), before);
}

TEST_F(AreaForm, AppendExtendsTheFileAndShowsAnEmptyNumberedRecord) {
    write_areas({tagged("A"), tagged("B"), tagged("C")});
    Marlset& m = start();
    m.area = 1;
    ScriptedBackend backend;
    backend.ext(scan::kF1).type("x\r").ext(scan::kIns);
    EXPECT_FALSE(edit(backend));
    // Three records of 201 bytes are 603, and the appended one makes 804.
    EXPECT_EQ(areas_file().size(), 804u);
    EXPECT_EQ(stored(1).name.str(), "BX");  // typed after "B"; saved before the append
    EXPECT_EQ(stored(3), TICAREA{});
    EXPECT_EQ(m.area, 3);
    EXPECT_EQ(m.maxarea, 4);
    EXPECT_EQ(text(3, 73, 77), "    4");
    EXPECT_EQ(text(3, 21, 28), "        ");
}

// The form starts on index 326, the last one allowed. The tag still on the screen shows that a
// refused append does not blank the record in memory either.
TEST_F(AreaForm, AppendIsRefusedWhenTheFileHoldsTheMostRecordsItCan) {
    write_areas(std::vector<TICAREA>(kMaxAreaRecords, tagged("FULL")));
    Marlset& m = start();
    m.area = kMaxAreaRecords - 1;
    ScriptedBackend backend;
    backend.ext(scan::kIns);
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(areas_file().size(), kMaxAreaRecords * TICAREA::kSize);
    EXPECT_EQ(m.maxarea, kMaxAreaRecords);
    EXPECT_EQ(m.area, kMaxAreaRecords - 1);
    EXPECT_EQ(text(3, 21, 28), "FULL    ");
}

// With no records `area` and `maxarea` are both 0, so the blank form is not written on Esc. In the
// second run Ins first saves NEW as record one and raises `maxarea` to 1; the append then takes
// index 1, and that record counts although it is blank.
TEST_F(AreaForm, TheFormOfAnEmptyFileBecomesRecordOneOnlyWhenFilledIn) {
    Marlset& m = start();
    ScriptedBackend untouched;
    untouched.key(kKeyEsc);
    ASSERT_TRUE(edit(untouched));
    EXPECT_EQ(areas_file(), "");

    ScriptedBackend filled;
    filled.ext(scan::kF1).type("new\r").ext(scan::kIns).key(kKeyEsc);
    ASSERT_TRUE(edit(filled));
    ASSERT_EQ(areas_file().size(), 402u);  // the append did not reuse record 1
    EXPECT_EQ(stored(0).name.str(), "NEW");
    EXPECT_EQ(m.maxarea, 2);
}

// Covers a deleted record with a successor, one without, a refusal, and input that must not count
// as an answer. Deleting the last record is the case where `area` has to move, from 2 to 1.
TEST_F(AreaForm, DeleteAsksAndMovesTheLaterRecordsDown) {
    struct Case {
        const char* what;
        int start;
        std::vector<std::string> answers;
        std::vector<std::string> left;
        int area;
    };
    const std::vector<Case> cases = {
        {"middle record", 1, {"y"}, {"A", "C"}, 1},
        {"last record", 2, {"Y"}, {"A", "B"}, 1},
        {"answer no", 1, {"n"}, {"A", "B", "C"}, 1},
        {"other keys and presses wait", 0, {"x", "press", "Y"}, {"B", "C"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew and the editor started again, so no case depends on what the
        // one before it deleted.
        write_areas({tagged("A"), tagged("B"), tagged("C")});
        Marlset& m = start();
        m.area = static_cast<std::uint16_t>(c.start);
        ScriptedBackend backend;
        backend.ext(scan::kDel);
        for (const std::string& a : c.answers) {
            // "press" is a marker for a mouse press; other answers are typed as they stand.
            if (a == "press")
                backend.press(MouseButton::Left, 10, 10);
            else
                backend.type(a);
        }
        EXPECT_FALSE(edit(backend));
        EXPECT_EQ(m.area, c.area);
        EXPECT_EQ(m.maxarea, static_cast<int>(c.left.size()));
        // Built from the encoded tags that should remain, so the comparison checks the file's
        // length as well as the order of its records.
        std::string expected;
        for (const std::string& tag : c.left) expected += encoded(tagged(tag));
        EXPECT_EQ(areas_file(), expected);
        EXPECT_EQ(text(3, 21, 28),
                  (c.left[static_cast<std::size_t>(c.area)] + "        ").substr(0, 8));
        // The question must be gone after N as well as after Y.
        EXPECT_EQ(text(25, 1, 80).find("Are you sure"), std::string::npos);
    }
}

// No record has to move, and the file shrinks from 201 bytes to 0. The Esc that follows saves a
// blank form past the end of the file, which must not bring a record back.
TEST_F(AreaForm, DeletingTheOnlyRecordLeavesAnEmptyFile) {
    write_areas({tagged("ONLY")});
    Marlset& m = start();
    ScriptedBackend backend;
    backend.ext(scan::kDel).key('y').key(kKeyEsc);
    ASSERT_TRUE(edit(backend));
    EXPECT_EQ(areas_file(), "");
    EXPECT_EQ(m.maxarea, 0);
    EXPECT_EQ(m.area, 0);
}

// The script runs out while the form waits for the answer, so the question stays on the screen.
// Its 38 characters include the two trailing spaces, and 0x0F is colour 15 on background 0.
TEST_F(AreaForm, DeleteQuestionIsShownOnRow25) {
    write_areas({tagged("A")});
    start();
    ScriptedBackend backend;
    backend.ext(scan::kDel);
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(25, 1, 38), kAskDeleteArea);
    EXPECT_EQ(con_->screen().at(1, 25).attr, 0x0F);
}

TEST_F(AreaForm, TagIsStoredInUpperCase) {
    write_areas({TICAREA{}});
    start();
    ScriptedBackend backend;
    backend.ext(scan::kF1).type("abc\r").key(kKeyEsc);
    ASSERT_TRUE(edit(backend));
    // Comparing the whole record shows that editing the tag left the other fields zero.
    EXPECT_EQ(areas_file(), encoded(tagged("ABC")));
}

TEST_F(AreaForm, DirectoryFindsItsFilePathNumber) {
    // Each entry holds the typed text, the directory stored for it and the number expected. Empty
    // input is stored as a lone backslash, and 60 typed characters are cut to 59 to leave room for
    // the closing one.
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"c:\\files\\new", "C:\\FILES\\NEW\\", 2},
        {"C:\\FILES\\", "C:\\FILES\\", 2},  // only the typed length is compared
        {"c:\\dl", "C:\\DL\\", 1},
        {"c:\\other", "C:\\OTHER\\", 0},
        {"", "\\", 0},
        {std::string(60, 'd'), std::string(59, 'D') + "\\", 0},
    };
    std::string paths;
    for (const char* p : {"C:\\DL\\", "C:\\FILES\\NEW\\"}) {
        FilePathRecord r;
        r.FilePath = p;
        paths += bytes(r.encode());
    }
    write_file(host() / "FILEPATH.IVR", paths);
    for (const auto& [typed, move, fpr] : cases) {
        SCOPED_TRACE(typed);
        write_areas({TICAREA{}});
        start();
        ScriptedBackend backend;
        backend.ext(scan::kF2).type(typed + "\r").key(kKeyEsc);
        ASSERT_TRUE(edit(backend));
        TICAREA want;
        want.move.set(move);
        want.fpr = static_cast<std::uint16_t>(fpr);
        EXPECT_EQ(areas_file(), encoded(want));
    }
}

// FILEPATH.IVR is not written here, so the lookup gives 0 while the directory is still accepted.
// The press at column 5, row 4 stands in for F2.
TEST_F(AreaForm, DirectoryWithoutFilePathFileHasNumberZero) {
    write_areas({TICAREA{}});
    start();
    ScriptedBackend backend;
    backend.press(MouseButton::Left, 5, 4).type("c:\\dl\r");
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(4, 21, 27), "C:\\DL\\ ");
    EXPECT_EQ(text(3, 45, 49), "0    ");
    ScriptedBackend leave;
    leave.key(kKeyEsc);
    // edit_areas reloads the record on entry: save the one the first script left unsaved.
    ASSERT_TRUE(saveticarea(*marlset_));
    ASSERT_TRUE(edit(leave));
    EXPECT_EQ(stored(0).move.str(), "C:\\DL\\");
    EXPECT_EQ(stored(0).fpr, 0);
}

// Nodes 0 to 51 are linked without gaps, so a node's number is also its place in the display. That
// is one more than the 51 places of three columns with 17 rows.
TEST_F(AreaForm, LinkedNodesShowTheirFlagsAndAddressesInThreeColumnsThatWrap) {
    NodeTable nodes{};
    for (int n = 0; n < 128; ++n)
        nodes[static_cast<std::size_t>(n)].to = {2, 250, static_cast<std::uint16_t>(n), 0};
    write_nodes(nodes);
    TICAREA a = tagged("LINKS");
    for (int n = 0; n < 52; ++n) a.nodes.set(n, true);
    a.receive.set(51, true);
    a.send.set(51, true);
    a.hold.set(51, true);
    a.send.set(17, true);
    a.direct.set(17, true);
    a.crash.set(17, true);
    write_areas({a});
    start();
    ScriptedBackend backend;
    EXPECT_FALSE(edit(backend));
    // Node 1 is in the second row of the first column; nodes 17 and 34 head the other two columns.
    EXPECT_EQ(text(8, 3, 19), "..... 2:250/1.0  ");
    EXPECT_EQ(text(7, 31, 48), ".SDC. 2:250/17.0  ");
    EXPECT_EQ(text(7, 59, 76), "..... 2:250/34.0  ");
    EXPECT_EQ(text(7, 3, 20), "RS..H 2:250/51.0  ");  // the 52nd entry overwrites the first
}

}  // namespace
}  // namespace marl::test
