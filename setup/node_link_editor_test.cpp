/*
 * Drives the node-link screen through the area editor with scripted keys and presses, then checks
 * the stored area record or the text on the console. Tests write their areas first, start marlset,
 * and then run a script. Scripts that go through link() must leave both screens by themselves,
 * while those passed to edit() directly stop midway so that the open screen can be read.
 */
#include "setup/node_link_editor.h"

#include <functional>

#include "setup/area_editor_test_support.h"

namespace marl::test {
namespace {

class NodeLinks : public AreaEditorDir {
  protected:
    NodeLinks() {
        NodeTable nodes{};
        for (int n = 0; n < 128; ++n) {
            // Index n gets the address 1:100/(n+1).0, so the text on the screen shows which slot
            // was drawn.
            nodes[static_cast<std::size_t>(n)].to = {1, 100, static_cast<std::uint16_t>(n + 1), 0};
        }
        nodes[127] = TICNODE{};  // an empty slot
        write_nodes(nodes);
    }
    // The five flags of node index n in the stored record, as the area form shows them.
    std::string stored_flags(int n) const {
        const TICAREA a = stored(0);
        if (!a.nodes.test(n)) return "unlinked";
        // The five characters stand for receive, send, direct, crash and hold, with a dot for a
        // flag not set. An empty node will do, as nothing after them is kept.
        return linked_node_text(a, TICNODE{}, n).substr(0, 5);
    }
    // Runs the area editor on `script` (after F4) and then leaves both screens.
    void link(const std::function<void(ScriptedBackend&)>& script) {
        ScriptedBackend backend;
        backend.ext(scan::kF4);
        script(backend);
        // One Esc for each screen. A question still open would take them instead, the script would
        // run out and the assertion would fail.
        backend.key(kKeyEsc).key(kKeyEsc);
        ASSERT_TRUE(edit(backend));
    }
};

TEST_F(NodeLinks, LinkingAsksForTheFlags) {
    struct Case {
        const char* answers;
        const char* flags;
    };
    // In "yyxnnzn" the direct and hold questions ignore x and z; in "yyn?y" the ? declines crash,
    // so the last y answers hold.
    const std::vector<Case> cases = {
        {"yynny", "RS..H"}, {"nn", "....."}, {"YYYY", "RSDC."},
        {"nyny", ".S.C."},  {"yn", "R...."}, {"yyxnnzn", "RS..."},  // other keys wait for Y or N
        {"yyn?y", "RS..H"},                                         // any key but Y declines crash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // Written anew for each case, so that 5 links the node instead of unlinking the one from
        // the case before.
        write_areas({tagged("A")});
        start();
        link([&](ScriptedBackend& b) { b.type("5\r").type(c.answers); });
        EXPECT_EQ(stored_flags(4), c.flags);
    }
}

TEST_F(NodeLinks, APressDeclinesCrashButIsIgnoredElsewhere) {
    write_areas({tagged("A")});
    start();
    link([](ScriptedBackend& b) {
        // The first press meets the receive question and is ignored; the second meets the crash
        // question and counts as no, so the last y sets hold.
        b.type("5\r")
            .press(MouseButton::Left, 10, 10)
            .type("yyn")
            .press(MouseButton::Left, 10, 10)
            .type("y");
    });
    EXPECT_EQ(stored_flags(4), "RS..H");
}

TEST_F(NodeLinks, UnlinkingClearsEveryFlagAndRelinkingStartsAfresh) {
    TICAREA a = tagged("A");
    for (NodeMap* m : {&a.nodes, &a.receive, &a.send, &a.direct, &a.crash}) m->set(4, true);
    write_areas({a});
    start();
    link([](ScriptedBackend& b) { b.press(MouseButton::Left, 10, 5); });  // node 5, page 0
    EXPECT_EQ(stored(0), tagged("A"));
    link([](ScriptedBackend& b) { b.press(MouseButton::Left, 10, 5).type("nn"); });
    EXPECT_EQ(stored_flags(4), ".....");
}

TEST_F(NodeLinks, NumbersOutsideOneTo128AndPressesOffTheColumnsChangeNothing) {
    write_areas({tagged("A")});
    start();
    link([](ScriptedBackend& b) {
        b.type("0\r").type("129\r").type("999\r");
        // The third column ends at row 20, and column 2 lies left of the first.
        b.press(MouseButton::Left, 60, 21)
            .press(MouseButton::Left, 60, 22)
            .press(MouseButton::Left, 2, 5);
    });
    EXPECT_EQ(stored(0), tagged("A"));
}

TEST_F(NodeLinks, PressesPickTheNodeOfTheirColumnAndPage) {
    // Corners of the columns: on page 1, column 74, row 20 is 64 + 20 + 44 = node 128, index 127.
    const std::vector<std::tuple<bool, int, int, int>> cases = {
        // page 1?, column, row, node index
        {false, 3, 1, 0},   {false, 26, 22, 21}, {false, 27, 1, 22}, {false, 50, 22, 43},
        {false, 51, 1, 44}, {false, 74, 20, 63}, {true, 3, 1, 64},   {true, 74, 20, 127},
    };
    for (const auto& [second_page, x, y, index] : cases) {
        SCOPED_TRACE(index);
        write_areas({tagged("A")});
        start();
        // Copies: structured bindings cannot be captured by clang before version 16.
        const bool page2 = second_page;
        const int px = x, py = y;
        link([&](ScriptedBackend& b) {
            if (page2) b.ext(scan::kPgDn);
            b.press(MouseButton::Left, px, py).type("nn");
        });
        TICAREA want = tagged("A");
        want.nodes.set(index, true);
        EXPECT_EQ(stored(0), want);
    }
}

TEST_F(NodeLinks, ScreenMarksLinkedNodesAndShowsEmptySlots) {
    TICAREA a = tagged("A");
    a.nodes.set(22, true);
    write_areas({a});
    start();
    ScriptedBackend backend;
    backend.ext(scan::kF4);
    // The script ends without Esc, so edit() returns false with the node screen still up to be
    // read.
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(1, 3, 17), "   1) 1:100/1.0");
    EXPECT_EQ(con_->screen().at(27, 1).ch, 0xFE);
    EXPECT_EQ(text(1, 28, 42), " 23) 1:100/23.0");
    EXPECT_EQ(text(20, 51, 66), "  64) 1:100/64.0");

    ScriptedBackend second;
    second.ext(scan::kF4).ext(scan::kPgDn);
    EXPECT_FALSE(edit(second));
    EXPECT_EQ(text(20, 51, 65), " 128) 0:0/0.0  ");
}

TEST_F(NodeLinks, QuestionsStandOnRow23) {
    write_areas({tagged("A")});
    start();
    ScriptedBackend backend;
    // Picks node 7 and accepts receive, then runs out at the send question.
    backend.ext(scan::kF4).type("7\ry");
    EXPECT_FALSE(edit(backend));
    EXPECT_EQ(text(23, 52, 51 + static_cast<int>(kAskSend.size())), kAskSend);
}

}  // namespace
}  // namespace marl::test
