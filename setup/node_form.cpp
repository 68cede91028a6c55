// The node form of one node slot.
#include "setup/node_form.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/console/editors.h"
#include "shared/console/input_event.h"
#include "shared/dos/wildcard.h"

namespace marl {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr int kValueColor = 15, kFieldColor = 14, kBlue = 1;
constexpr int kValueColumn = 26;
// Drawing, editing and the press test share these rows, so a moved field needs both this number
// and the screen image changed.
constexpr int kToRow = 11, kFromRow = 12, kPasswordRow = 13, kQuestionRow = 15;
constexpr int kAddressLength = 17;
constexpr int kPasswordLength = 8;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number at the start of `text`: blanks skipped, an optional sign, then digits up to
// the first other character. Kept modulo 2^16, the width the address parts are stored in.
std::uint16_t leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Cutting to 16 bits after each digit leaves the same remainder as cutting the whole
        // number once, and no length of input can overflow: "65537" goes 6, 65, 655, 6553, then
        // 65537 - 65536 = 1.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    }
    // A negative number wraps round in 16 bits, so "-1" becomes 65535.
    return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

// The number after the first `separator`, or 0 when there is none.
std::uint16_t number_after(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    return at == std::string_view::npos ? 0 : leading_number(text.substr(at + 1));
}

// Turns an event into the action it asks for, or nothing. F1 to F4 and a left press on row 9
// choose an action; a left press on a field row opens that field. The columns between the row 9
// ranges, such as 17 and 18, give nothing.
std::optional<NodeFormAction> form_action(const MK_INPUT& in) {
    using enum NodeFormAction;
    if (in.intype == kInExtendedKey) {
        switch (in.key) {
            case scan::kF1: return EditTo;
            case scan::kF2: return EditFrom;
            case scan::kF3: return EditPassword;
            case scan::kF4: return Delete;
            default: return std::nullopt;
        }
    }
    if (in.intype != kInMousePress || in.lb != 1) return std::nullopt;
    const int x = in.x, y = in.y;
    if (y == 9) {
        if (x >= 3 && x <= 16) return EditTo;
        if (x >= 19 && x <= 29) return EditFrom;
        if (x >= 32 && x <= 47) return EditPassword;
        if (x >= 50 && x <= 63) return Delete;
    }
    if (y == kToRow && x >= 3 && x <= 43) return EditTo;
    if (y == kFromRow && x >= 3 && x <= 43) return EditFrom;
    if (y == kPasswordRow && x >= 3 && x <= 33) return EditPassword;
    return std::nullopt;
}

bool leaves(const MK_INPUT& in) {
    return (in.intype == kInOrdinaryKey && in.key == kEsc) ||
           (in.intype == kInMousePress && in.rb == 1);
}

void edit_address(Console& con, NetRecord& address, int row) {
    const std::string parse_str = editstring(con, kFieldColor, kBlue, kValueColumn, row,
                                             kAddressLength, kAddressLength,
                                             full_address(address));
    // The parsed text replaces all four numbers together, so a part rubbed out of the field
    // becomes 0 instead of keeping its old value.
    address = parse_add(parse_str);
}

void edit_password(Console& con, TICNODE& node) {
    const std::string typed = editstring(con, kFieldColor, kBlue, kValueColumn, kPasswordRow,
                                         kPasswordLength, kPasswordLength, node.password.str());
    node.password.set(ascii_upper(typed));
}

// Asks on row 15 and waits for Y or N in either case; true for Y.
bool confirm_delete(Console& con) {
    con.hide_pointer();
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    con.gotoxy(3, kQuestionRow);
    con.cputs("Delete this entry (Y/N): ");
    con.show_pointer();
    con.mk_input = {};
    // Only Y or N ends this loop: presses, function keys and even Esc are read and dropped. Each
    // event is cleared once copied, so the answer does not stay behind for the form's own loop.
    for (;;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        con.mk_input = {};
        if (in.intype != kInOrdinaryKey) continue;
        if (in.key == 'Y' || in.key == 'y') return true;
        if (in.key == 'N' || in.key == 'n') return false;
    }
}

void delete_node(Marlset& m, Console& con, int enode) {
    if (confirm_delete(con)) {
        // The slot is emptied, not removed, so the other slots keep their numbers, which are also
        // their bit positions in the area maps.
        m.TempNode[static_cast<std::size_t>(enode)] = TICNODE{};
        unlink_node_from_areas(m, enode);
    }
    con.hide_pointer();
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    con.gotoxy(3, kQuestionRow);
    con.clreol();
    con.show_pointer();
}

}  // namespace

NetRecord parse_add(std::string_view parse_str) {
    // Each search runs over the whole text, so the parts do not depend on each other: "1:100/5.2"
    // gives 1, 100, 5, 2, while "100/5" gives zone 100, net 0, node 5, point 0.
    return NetRecord{leading_number(parse_str), number_after(parse_str, ':'),
                     number_after(parse_str, '/'), number_after(parse_str, '.')};
}

void unlink_node_from_areas(Marlset& m, int slot) {
    // The map holds eight slots to a byte, lowest bit first: slot 13 is bit 5 of the map's second
    // byte, mask 0x20.
    const auto byte = TICAREA::kNodes + static_cast<std::size_t>(slot / 8);
    const auto mask = static_cast<std::uint8_t>(1u << (slot % 8));
    for (std::int32_t i = 0; i < m.maxarea; ++i) {
        const auto offset = static_cast<std::uint64_t>(i) * TICAREA::kSize;
        std::array<std::uint8_t, TICAREA::kSize> record{};
        const Result<std::size_t> got = m.ticarea().read_at(offset, record);
        // A record that could not be read whole is not written: writing it would replace the
        // part not read with zeros.
        if (!got || *got != record.size()) continue;
        // Works on the raw bytes, so everything else in the record goes back as read, including
        // the slot's bits in the other node maps; togglenode clears those when the node is linked
        // again.
        record[byte] = static_cast<std::uint8_t>(record[byte] & ~mask);
        // write_all takes no offset, so the position must be set to this record first; after a
        // failed seek the write could hit another record.
        if (!m.ticarea().seek(offset)) continue;
        // Write errors on AREAS.TIC are not reported; the record keeps its old link then.
        static_cast<void>(m.ticarea().write_all(record));
    }
    // The current area record is a copy of one of them: keep it in step.
    m.TicArea.nodes.set(slot, false);
}

void disp_edit_node(Marlset& m, Console& con, int z) {
    const TICNODE& node = m.TempNode[static_cast<std::size_t>(z)];
    con.hide_pointer();
    m.draw_screen(con, cfg_image::kNodeForm);
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    con.gotoxy(73, 9);
    con.cprintf("%-5d", z + 1);
    con.gotoxy(kValueColumn, kToRow);
    con.cputs(full_address(node.to));
    con.gotoxy(kValueColumn, kFromRow);
    con.cputs(full_address(node.from));
    con.gotoxy(kValueColumn, kPasswordRow);
    con.cputs(node.password.str());
    con.show_pointer();
}

void enodefunc(Marlset& m, Console& con, NodeFormAction func, int enode) {
    // The editors write through this reference straight into TempNode. It stays valid after
    // Delete, which assigns an empty node to the same element.
    TICNODE& node = m.TempNode[static_cast<std::size_t>(enode)];
    switch (func) {
        case NodeFormAction::EditTo:
            edit_address(con, node.to, kToRow);
            break;
        case NodeFormAction::EditFrom:
            edit_address(con, node.from, kFromRow);
            break;
        case NodeFormAction::EditPassword:
            edit_password(con, node);
            break;
        case NodeFormAction::Delete:
            delete_node(m, con, enode);
            break;
    }
    // Redrawn after each action because the stored value can differ from the typed text: a
    // password turns to upper case, and an address is built anew from its parsed numbers.
    disp_edit_node(m, con, enode);
}

void node_edit(Marlset& m, Console& con, int enode) {
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    disp_edit_node(m, con, enode);
    con.mk_input = {};
    for (;;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        if (leaves(in)) break;
        if (const auto action = form_action(in)) enodefunc(m, con, *action, enode);
        con.mk_input = {};
    }
    // Drops the Esc or right press that closed the form, so it is not left for the caller to act
    // on.
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
}

}  // namespace marl
