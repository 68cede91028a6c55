// The node list and node form, driven from the main menu on a scripted console; the files
// written are compared byte for byte.
#include "setup/node_list_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "setup/marlset_test_fixture.h"
#include "setup/node_form.h"
#include "shared/records/config_files.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;
using test::read_file;
using test::write_file;

// The text is not read left to right: net, node and point are sought behind ':', '/' and '.',
// wherever these stand. So "1:2.3/4" gives node 4 and point 3, and a missing separator leaves its
// own number 0. Values wrap at 16 bits: 65536 becomes 0 and 65537 becomes 1.
TEST(ParseAdd, EachNumberIsFoundAfterItsOwnSeparator) {
    const struct {
        const char* text;
        NetRecord address;
    } cases[] = {
        {"2:250/101", {2, 250, 101, 0}},
        {"2:250/101.3", {2, 250, 101, 3}},
        {"250/101", {250, 0, 101, 0}},  // the first number is always the zone
        {"1:2.3/4", {1, 2, 4, 3}},
        {"", {0, 0, 0, 0}},
        {" 2: 250/ +7. x", {2, 250, 7, 0}},  // blanks and a sign before a number; no digits: 0
        {"-1:65536/65537", {65535, 0, 1, 0}},  // stored in 16 bits
        {"abc:def", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_add(c.text), c.address);
    }
}

// The cases sit on the edges of the columns, where an error of one would show: x 26 still belongs
// to the first column and 27 to the second. The third column ends at row 20, so row 21 picks
// nothing there. On page 1, a press at 60,20 gives 64 + 20 + 44 = 128.
TEST(NodeListPick, ThreeColumnsOfSlotsPerPage) {
    const struct {
        int x, y, page;
        std::optional<int> slot;
    } cases[] = {
        {3, 1, 0, 1},     {26, 22, 0, 22},  {27, 1, 0, 23},  {50, 22, 0, 44},
        {51, 1, 0, 45},   {74, 20, 0, 64},  {74, 21, 0, {}}, {2, 5, 0, {}},
        {75, 5, 0, {}},   {3, 23, 0, {}},   {3, 1, 1, 65},   {60, 20, 1, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        MK_INPUT press{kInMousePress, static_cast<std::int16_t>(c.x),
                       static_cast<std::int16_t>(c.y), 0, 1, 0, 0};
        EXPECT_EQ(node_list_pick(press, c.page), c.slot);
        // The same place with the right button must pick nothing, because in the list that button
        // means leaving.
        press.lb = 0;
        press.rb = 1;
        EXPECT_EQ(node_list_pick(press, c.page), std::nullopt);
    }
}

// Each run starts marlset afresh, so only the files in the test directory carry over from one run
// to the next. A script that ends inside the list or the form makes run return false, and the
// screen can then be examined as it stood.
class NodeEditor : public test::MarlsetDir {
  protected:
    NodeEditor() : MarlsetDir("node_list_editor_test") {}

    // Starts marlset and runs the script from the main menu; true when it left by itself.
    bool run(ScriptedBackend& backend) { return start_and_run(backend); }
    // The row comes first here, unlike the x, y order of presses, and both columns are included:
    // 73 to 77 gives five characters.
    std::string row(int y, int x1, int x2) const { return text(y, x1, x2); }

    static void backspaces(ScriptedBackend& b, int n) {
        for (int i = 0; i < n; ++i) b.key(kKeyBackspace);
    }
};

TEST_F(NodeEditor, EditingASlotWritesTheWholeTableOnLeaving) {
    // An empty file reads as 128 empty slots, so the fields start as "0:0/0.0", and the seven
    // backspaces match that text.
    write_file(node() / "NODES.TIC", "");
    // The edits are kept as a function because they are played twice: once stopping in the form to
    // look at the screen, once going on to leave and save.
    const auto edits = [](ScriptedBackend& b) {
        b.ext(scan::kF2).type("10").key(kKeyEnter);  // the number field opens slot 10
        b.ext(scan::kF1);
        backspaces(b, 7);  // "0:0/0.0"
        b.type("2:250/101").key(kKeyEnter);
        b.press(MouseButton::Left, 10, 12);  // own address by its row
        backspaces(b, 7);
        b.type("2:250/999.1").key(kKeyEnter);
        b.ext(scan::kF3).type("secret").key(kKeyEnter);
    };
    ScriptedBackend b;
    edits(b);
    ASSERT_FALSE(run(b));  // waiting in the form
    EXPECT_EQ(row(9, 73, 77), "10   ");
    EXPECT_EQ(row(11, 26, 37), "2:250/101.0 ");  // always the full form
    EXPECT_EQ(row(12, 26, 36), "2:250/999.1");
    EXPECT_EQ(row(13, 26, 32), "SECRET ");
    // White (15) on blue (1): 1 in the high half and 15 in the low half make 1Fh.
    EXPECT_EQ(con_->screen().at(26, 11).attr, 0x1F);
    EXPECT_EQ(read_file(node() / "NODES.TIC"), "");  // nothing written before the list is left

    ScriptedBackend leave;
    edits(leave);
    // The first Esc closes the form, the second leaves the list, which writes the table, and F4
    // leaves the main menu.
    leave.key(kKeyEsc).key(kKeyEsc).ext(scan::kF4);
    ASSERT_TRUE(run(leave));
    NodeTable expected{};
    // Slot numbers count from 1 and the table from 0, so slot 10 is element 9.
    expected[9].to = {2, 250, 101, 0};
    expected[9].from = {2, 250, 999, 1};
    expected[9].password.set("SECRET");
    EXPECT_EQ(read_file(node() / "NODES.TIC"), bytes(encode_nodes_tic(expected)));
    EXPECT_EQ(marlset_->TicNode, expected);
}

TEST_F(NodeEditor, ListShowsBothPagesAndReturnsToTheMenu) {
    NodeTable nodes{};
    nodes[0].to = {2, 250, 101, 0};
    nodes[64].to = {2, 5, 65535, 7};
    nodes[127].to = {1, 2, 3, 4};
    // The list writes its 128 records over the start of the file without cutting it, so the four
    // extra bytes must survive.
    std::string file = bytes(encode_nodes_tic(nodes)) + "tail";  // longer: keeps its length
    write_file(node() / "NODES.TIC", file);

    ScriptedBackend b;
    b.ext(scan::kF2);
    ASSERT_FALSE(run(b));
    EXPECT_EQ(row(1, 3, 26), "   1) 2:250/101.0       ");
    EXPECT_EQ(row(22, 27, 50), "  44) 0:0/0.0           ");
    EXPECT_EQ(row(20, 51, 74), "  64) 0:0/0.0           ");

    // PgDn and a left press at 79,22 must do the same, so both go through the same checks.
    for (const InputEvent& down : {InputEvent{Key::ext(scan::kPgDn)},
                                   InputEvent{MousePress{MouseButton::Left, 79, 22}}}) {
        ScriptedBackend page;
        page.ext(scan::kF2).push(down);
        ASSERT_FALSE(run(page));
        // The top left place of page 1 is element 64, shown as 65. A net of 65535 must not come
        // out negative.
        EXPECT_EQ(row(1, 3, 26), "  65) 2:5/65535.7       ");
        EXPECT_EQ(row(20, 51, 74), " 128) 1:2/3.4           ");
    }
    ScriptedBackend up;
    up.ext(scan::kF2).ext(scan::kPgDn).press(MouseButton::Left, 79, 2);
    ASSERT_FALSE(run(up));
    EXPECT_EQ(row(1, 3, 8), "   1) ");

    ScriptedBackend pick;  // page 1, third column, row 20: slot 128
    pick.ext(scan::kF2).ext(scan::kPgDn).press(MouseButton::Left, 60, 20);
    ASSERT_FALSE(run(pick));
    EXPECT_EQ(row(9, 73, 75), "128");
    EXPECT_EQ(row(11, 26, 32), "1:2/3.4");

    // A right press leaves the list just as Esc does. Nothing was edited, so reading and writing
    // back must give the same bytes, tail included.
    ScriptedBackend leave;
    leave.ext(scan::kF2).press(MouseButton::Right, 40, 10).ext(scan::kF4);
    ASSERT_TRUE(run(leave));
    EXPECT_EQ(read_file(node() / "NODES.TIC"), file);
}

// The number field takes three digits, so it can return values past 128. These and 0 only redraw
// the list; 128 is the highest number that opens a form.
TEST_F(NodeEditor, NumberOutsideTheSlotsOpensNoForm) {
    for (const char* typed : {"0", "200", "999"}) {
        SCOPED_TRACE(typed);
        ScriptedBackend b;
        b.ext(scan::kF2).type(typed).key(kKeyEnter);
        ASSERT_FALSE(run(b));
        EXPECT_EQ(row(1, 3, 8), "   1) ");  // the list, not the form
        EXPECT_NE(row(9, 3, 16), "F1 Node Addr.");
    }
    ScriptedBackend last;
    last.ext(scan::kF2).type("128").key(kKeyEnter);
    ASSERT_FALSE(run(last));
    EXPECT_EQ(row(9, 3, 15), "F1 Node Addr.");
    EXPECT_EQ(row(9, 73, 77), "128  ");
}

// Each press is followed by "9" and Enter, so the 9 shows up in whichever field was picked. In an
// address it is added at the end: "0:0/0.0" becomes "0:0/0.09", which is shown as "0:0/0.9".
// Neighbouring columns such as 16 and 17, or 43 and 44, mark where a field ends.
TEST_F(NodeEditor, FormPressesPickTheirField) {
    const struct {
        int x, y;
        const char* to;
        const char* from;
        const char* password;
        bool asks;
    } cases[] = {
        {3, 9, "0:0/0.9", "0:0/0.0", "", false},   {16, 9, "0:0/0.9", "0:0/0.0", "", false},
        {43, 11, "0:0/0.9", "0:0/0.0", "", false}, {19, 9, "0:0/0.0", "0:0/0.9", "", false},
        {3, 12, "0:0/0.0", "0:0/0.9", "", false},  {47, 9, "0:0/0.0", "0:0/0.0", "9", false},
        {33, 13, "0:0/0.0", "0:0/0.0", "9", false}, {50, 9, "0:0/0.0", "0:0/0.0", "", true},
        {17, 9, "0:0/0.0", "0:0/0.0", "", false},  {44, 11, "0:0/0.0", "0:0/0.0", "", false},
        {34, 13, "0:0/0.0", "0:0/0.0", "", false}, {64, 9, "0:0/0.0", "0:0/0.0", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ScriptedBackend b;
        b.ext(scan::kF2).type("1").key(kKeyEnter);
        b.press(MouseButton::Left, c.x, c.y).type("9").key(kKeyEnter);
        ASSERT_FALSE(run(b));
        EXPECT_EQ(row(11, 26, 32), c.to);
        EXPECT_EQ(row(12, 26, 32), c.from);
        EXPECT_EQ(row(13, 26, 26), c.password[0] ? c.password : " ");
        // Neither 9 nor Enter answers the question, so it is still on the screen when the script
        // ends.
        EXPECT_EQ(row(15, 3, 27) == "Delete this entry (Y/N): ", c.asks);
    }
}

// Three areas and a trailing part record; slots 9, 10 and 11 in use.
class NodeDeletion : public NodeEditor {
  protected:
    // The first area has all its node bits set, so clearing a wrong bit would show. The crash and
    // send bits of slot 10 are set as well, because a deletion must leave them as they are. The
    // part record at the end must also be kept.
    NodeDeletion() {
        std::vector<TICAREA> areas(3);
        areas[0].nodes.bytes.fill(0xFF);
        areas[0].crash.set(9, true);
        areas[0].name.set("ALL");
        areas[1].nodes.set(8, true);
        areas[1].nodes.set(10, true);  // does not link slot 10
        areas[1].move.set("C:\\FILES\\");
        areas[2].nodes.set(9, true);
        areas[2].send.set(9, true);
        areas_ = bytes(encode_areas_tic(areas)) + std::string(50, '\x5A');
        write_file(node() / "AREAS.TIC", areas_);
        for (int k = 8; k <= 10; ++k) {
            nodes_[static_cast<std::size_t>(k)].to = {2, 250, static_cast<std::uint16_t>(k), 0};
            nodes_[static_cast<std::size_t>(k)].from = {2, 250, 1, 0};
            nodes_[static_cast<std::size_t>(k)].password.set("PW");
        }
        write_file(node() / "NODES.TIC", bytes(encode_nodes_tic(nodes_)));
    }
    std::string areas_;
    NodeTable nodes_{};
};

TEST_F(NodeDeletion, YesEmptiesTheSlotAndUnlinksItFromEveryArea) {
    for (const char answer : {'y', 'Y'}) {
        SCOPED_TRACE(answer);
        // The previous answer's run changed both files, so each answer starts from the original
        // contents.
        write_file(node() / "AREAS.TIC", areas_);
        write_file(node() / "NODES.TIC", bytes(encode_nodes_tic(nodes_)));
        const auto deletion = [answer](ScriptedBackend& b) {
            b.ext(scan::kF2).press(MouseButton::Left, 10, 10);  // slot 10
            // F4 asks the question; the x, the mouse press and F1 must neither answer nor cancel
            // it.
            b.ext(scan::kF4).key('x').press(MouseButton::Left, 30, 15).ext(scan::kF1);
            b.key(answer);
        };
        ScriptedBackend b;
        deletion(b);
        ASSERT_FALSE(run(b));
        EXPECT_EQ(row(11, 26, 33), "0:0/0.0 ");
        EXPECT_EQ(row(15, 3, 80), std::string(78, ' '));  // the question is gone
        // AREAS.TIC is rewritten at once; byte 1 of `nodes` loses mask 02h in every record.
        std::string expected = areas_;
        // Slot 10 is bit 9, and 9 = 8 + 1 puts it in byte 1 under mask 02h. The second area has
        // only bits 8 and 10 there, so its byte stays the same.
        for (std::size_t i = 0; i < 3; ++i) {
            char& byte = expected[i * TICAREA::kSize + TICAREA::kNodes + 1];
            byte = static_cast<char>(byte & ~0x02);
        }
        EXPECT_EQ(read_file(node() / "AREAS.TIC"), expected);

        // The first run ended in the form, so NODES.TIC still holds slot 10 while AREAS.TIC has
        // already lost its links. Playing the deletion again and leaving the list is what empties
        // the slot in the file.
        ScriptedBackend leave;
        deletion(leave);
        leave.key(kKeyEsc).key(kKeyEsc).ext(scan::kF4);
        ASSERT_TRUE(run(leave));
        NodeTable nodes = nodes_;
        nodes[9] = TICNODE{};
        EXPECT_EQ(read_file(node() / "NODES.TIC"), bytes(encode_nodes_tic(nodes)));
        EXPECT_EQ(read_file(node() / "AREAS.TIC"), expected);  // a second run: already clear
    }
}

// NODES.TIC is still rewritten on leaving the list, but with equal contents. As neither file
// changes, the second answer needs no restoring first.
TEST_F(NodeDeletion, NoChangesNothing) {
    for (const char answer : {'n', 'N'}) {
        SCOPED_TRACE(answer);
        ScriptedBackend b;
        b.ext(scan::kF2).type("10").key(kKeyEnter).ext(scan::kF4).key(answer);
        b.key(kKeyEsc).key(kKeyEsc).ext(scan::kF4);
        ASSERT_TRUE(run(b));
        EXPECT_EQ(read_file(node() / "AREAS.TIC"), areas_);
        EXPECT_EQ(read_file(node() / "NODES.TIC"), bytes(encode_nodes_tic(nodes_)));
    }
}

}  // namespace
}  // namespace marl
