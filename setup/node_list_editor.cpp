// The node list: two pages of 64 node slots in three columns.
#include "setup/node_list_editor.h"

#include <cstdint>
#include <vector>

#include "setup/node_form.h"
#include "shared/console/editors.h"
#include "shared/console/input_event.h"
#include "shared/records/config_files.h"

namespace marl {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr int kValueColor = 15, kFieldColor = 14, kBlue = 1;
constexpr int kSlotsPerPage = 64;
constexpr int kNumberColumn = 67, kNumberRow = 22, kNumberLength = 3;
constexpr int kPickedColumn = 69;

// Where slot i (0-63) of a page is written: 22 rows in the first two columns, 20 in the third.
struct Place {
    int x, y;
};
Place place_of(int i) {
    if (i < 22) return {3, i + 1};
    if (i < 44) return {27, i - 22 + 1};
    return {51, i - 44 + 1};
}

NodeTable read_node_table(File& ticnode) {
    std::vector<std::uint8_t> bytes(NodeTable{}.size() * TICNODE::kSize);
    const Result<std::size_t> got = ticnode.read_at(0, bytes);
    // Read errors are not reported: the table then reads as empty, as a new file does.
    bytes.resize(got ? *got : 0);
    return decode_nodes_tic(bytes);
}

void write_node_table(File& ticnode, const NodeTable& nodes) {
    if (!ticnode.seek(0)) return;
    // Write errors on NODES.TIC are not reported; TicNode is then read back from the file as it
    // stands, so the area form shows what is really stored.
    static_cast<void>(ticnode.write_all(encode_nodes_tic(nodes)));
}

bool leaves(const MK_INPUT& in) {
    return (in.intype == kInOrdinaryKey && in.key == kEsc) ||
           (in.intype == kInMousePress && in.rb == 1);
}

// The slot number typed into the number field, its first digit already pressed.
int typed_slot(Console& con, std::uint8_t first_digit) {
    con.ungetch(first_digit);
    return editnum(con, kFieldColor, kBlue, kNumberColumn, kNumberRow, kNumberLength,
                   kNumberLength, 0);
}

void show_picked(Console& con, int slot) {
    con.hide_pointer();
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    con.gotoxy(kPickedColumn, kNumberRow);
    con.cprintf("%d", slot);
    con.show_pointer();
}

}  // namespace

std::optional<int> node_list_pick(const MK_INPUT& in, int page) {
    if (in.intype != kInMousePress || in.lb != 1) return std::nullopt;
    const int base = page * kSlotsPerPage + in.y;
    if (in.y >= 1 && in.y <= 22) {
        if (in.x >= 3 && in.x <= 26) return base;
        if (in.x >= 27 && in.x <= 50) return base + 22;
    }
    if (in.y >= 1 && in.y <= 20 && in.x >= 51 && in.x <= 74) return base + 44;
    return std::nullopt;
}

void disp_enode(Marlset& m, Console& con, int page) {
    con.hide_pointer();
    m.draw_screen(con, cfg_image::kNodeList);
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const int slot = page * kSlotsPerPage + i;
        const NetRecord& to = m.TempNode[static_cast<std::size_t>(slot)].to;
        const Place p = place_of(i);
        con.gotoxy(p.x, p.y);
        con.cprintf(" %3d) %u:%u/%u.%u", slot + 1, unsigned{to.Zone}, unsigned{to.Net},
                    unsigned{to.Node}, unsigned{to.Point});
    }
    con.show_pointer();
}

void edit_nodes(Marlset& m, Console& con) {
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    m.TempNode = read_node_table(m.ticnode());
    int page = 0;
    disp_enode(m, con, page);
    for (;;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        con.mk_input = {};
        if (leaves(in)) break;
        if (in.intype == kInOrdinaryKey && in.key >= '0' && in.key <= '9') {
            const int slot = typed_slot(con, in.key);
            if (slot >= 1 && slot <= 128) node_edit(m, con, slot - 1);
            disp_enode(m, con, page);
        } else if ((in.intype == kInExtendedKey && in.key == scan::kPgUp) ||
                   (in.intype == kInMousePress && in.lb == 1 && in.x == 79 && in.y == 2)) {
            page = 0;
            disp_enode(m, con, page);
        } else if ((in.intype == kInExtendedKey && in.key == scan::kPgDn) ||
                   (in.intype == kInMousePress && in.lb == 1 && in.x == 79 && in.y == 22)) {
            page = 1;
            disp_enode(m, con, page);
        } else if (const auto slot = node_list_pick(in, page)) {
            show_picked(con, *slot);
            node_edit(m, con, *slot - 1);
            disp_enode(m, con, page);
        }
    }
    write_node_table(m.ticnode(), m.TempNode);
    m.TicNode = read_node_table(m.ticnode());
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
}

}  // namespace marl
