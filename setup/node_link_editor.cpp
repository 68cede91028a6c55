// The node-link screen: a digit opens a node-number field, a press on a node toggles it.
#include "setup/node_link_editor.h"

#include <array>

#include "shared/console/editors.h"
#include "shared/console/input_event.h"

namespace marl {
namespace {

constexpr int kPerPage = 64;

// Replaces all of TempNode from the file, so values held only in memory are overwritten. The
// buffer has room for NodeMap::kNodes slots, which the size of TempNode must not exceed.
void reload_nodes(Marlset& m) {
    std::array<std::uint8_t, TICNODE::kSize * NodeMap::kNodes> raw{};
    (void)m.ticnode().read_at(0, raw);  // a short file leaves the missing slots zero
    for (std::size_t n = 0; n < m.TempNode.size(); ++n) {
        m.TempNode[n] = TICNODE::decode(std::span(raw).subspan(n * TICNODE::kSize, TICNODE::kSize));
    }
}

// The node number (from 1) a left press on a node column picks, or 0.
int pressed_node(const MK_INPUT& in, int page) {
    // Rows start at 1, so row 5 of the first column on page 1 is 64 + 5 = node 69.
    const int base = page * kPerPage + in.y;
    if (in.y >= 1 && in.y <= 22 && in.x >= 3 && in.x <= 26) return base;
    if (in.y >= 1 && in.y <= 22 && in.x >= 27 && in.x <= 50) return base + 22;
    // The third column has only the 20 nodes left of 64 after two columns of 22.
    if (in.y >= 1 && in.y <= 20 && in.x >= 51 && in.x <= 74) return base + 44;
    return 0;
}

enum class Answer { Yes, No, Other };

Answer read_answer(Console& con) {
    con.mk_input = {};
    con.getmk();
    const MK_INPUT in = con.mk_input;
    con.mk_input = {};
    if (in.intype != kInOrdinaryKey) return Answer::Other;
    if (in.key == 'Y' || in.key == 'y') return Answer::Yes;
    if (in.key == 'N' || in.key == 'n') return Answer::No;
    return Answer::Other;
}

// Asks at column 52 row 23; with `strict` only Y or N ends the wait.
bool ask(Console& con, std::string_view question, bool strict) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(1);
    con.gotoxy(52, 23);
    // The questions share one place and differ in length, so the rest of the last one must be
    // blanked.
    con.clreol();
    con.cputs(question);
    con.show_pointer();
    for (;;) {
        const Answer a = read_answer(con);
        if (a == Answer::Yes) return true;
        if (a == Answer::No || !strict) return false;
    }
}

}  // namespace

void disp_nodes(Marlset& m, Console& con, int page) {
    m.draw_screen(con, cfg_image::kNodeLinks);
    reload_nodes(m);
    con.textcolor(15);
    con.textbackground(1);
    for (int j = 0; j < kPerPage; ++j) {
        const int n = page * kPerPage + j;
        // Columns are filled downwards with 22, 22 and 20 rows: j = 21 lands on row 22 of the
        // first column, j = 22 on row 1 of the second, j = 63 on row 20 of the third. pressed_node
        // is the inverse and must change with it.
        const int column = j < 22 ? 3 : j < 44 ? 27 : 51;
        const int row = j < 22 ? j + 1 : j < 44 ? j - 21 : j - 43;
        const NetRecord& to = m.TempNode[static_cast<std::size_t>(n)].to;
        con.gotoxy(column, row);
        con.putch(m.TicArea.nodes.test(n) ? 0xFE : ' ');
        con.cprintf("%3d) %d:%d/%d.%d", n + 1, to.Zone, to.Net, to.Node, to.Point);
    }
    con.show_pointer();
}

void togglenode(Marlset& m, Console& con, int tnode) {
    TICAREA& a = m.TicArea;
    a.nodes.set(tnode, !a.nodes.test(tnode));
    // Cleared on both paths, so an unlinked node keeps no flag and a new link starts with none.
    for (NodeMap* flags : {&a.crash, &a.hold, &a.receive, &a.send, &a.direct})
        flags->set(tnode, false);
    if (!a.nodes.test(tnode)) return;

    if (ask(con, kAskReceive, true)) a.receive.set(tnode, true);
    // Direct, crash and hold only qualify sending, so a no here ends the questions.
    if (!ask(con, kAskSend, true)) return;
    a.send.set(tnode, true);
    if (ask(con, kAskDirect, true)) a.direct.set(tnode, true);
    // Any answer but Y to the crash question counts as no.
    if (ask(con, kAskCrash, false)) {
        // Crash and hold exclude each other: a yes to crash skips the hold question.
        a.crash.set(tnode, true);
        return;
    }
    if (ask(con, kAskHold, true)) a.hold.set(tnode, true);
}

void get_nodes(Marlset& m, Console& con) {
    int page = 0;
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    disp_nodes(m, con, page);
    con.mk_input = {};
    for (;;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        con.mk_input = {};
        if (in.intype == kInOrdinaryKey) {
            if (in.key == kKeyEsc) break;
            if (in.key < '0' || in.key > '9') continue;
            // Pushes the digit back so that editnum reads it as the first of the number: 5 and
            // Enter toggle index 4.
            con.ungetch(in.key);
            const std::int32_t number = editnum(con, 14, 1, 69, 22, 3, 3, 0);
            // Keeps 0 and numbers above the last slot from reaching the bitmaps as an index.
            if (number >= 1 && number <= NodeMap::kNodes) togglenode(m, con, number - 1);
        } else if (in.intype == kInExtendedKey) {
            if (in.key == scan::kPgUp)
                page = 0;
            else if (in.key == scan::kPgDn)
                page = 1;
            else
                continue;
        } else if (in.intype == kInMousePress) {
            if (in.rb == 1) break;
            if (in.lb != 1) continue;
            if (in.x == 79 && in.y == 2) {
                page = 0;
            } else if (in.x == 79 && in.y == 22) {
                page = 1;
            } else if (const int number = pressed_node(in, page); number != 0) {
                con.hide_pointer();
                con.textcolor(15);
                con.textbackground(1);
                // Shows the pressed node where a typed number would stand, so the questions that
                // follow have a visible subject.
                con.gotoxy(69, 22);
                con.cprintf("%d", number);
                con.show_pointer();
                togglenode(m, con, number - 1);
            } else {
                continue;
            }
        } else {
            continue;
        }
        // Events that did nothing went round by `continue`; the others redraw, which renews the
        // link marks and reads NODES.TIC again.
        con.hide_pointer();
        disp_nodes(m, con, page);
        con.mk_input = {};
    }
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
    con.mk_input = {};
}

}  // namespace marl
