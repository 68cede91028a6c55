// The area form: shows TicArea, edits its tag and directory, pages, appends and deletes records.
#include "setup/area_editor.h"

#include <array>
#include <vector>

#include "setup/area_list.h"
#include "setup/directory_editor.h"
#include "setup/host_area_picker.h"
#include "setup/node_link_editor.h"
#include "shared/console/editors.h"
#include "shared/console/input_event.h"
#include "shared/dos/wildcard.h"
#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"

namespace marl {
namespace {

// The index is widened before the multiplication, so the product is formed in 64 bits. With
// 201-byte records, index 3 gives offset 603.
std::uint64_t record_offset(int index) {
    return static_cast<std::uint64_t>(index) * TICAREA::kSize;
}

// The buffer is zeroed first, so the bytes that a short read does not reach stay zero. Callers
// test the result for failure and ignore the byte count, which is why a record past the end of the
// file decodes as a blank one.
Result<std::size_t> read_record(File& file, int index,
                                std::array<std::uint8_t, TICAREA::kSize>& raw) {
    raw.fill(0);
    return file.read_at(record_offset(index), raw);
}

Status write_record(File& file, int index, const std::array<std::uint8_t, TICAREA::kSize>& raw) {
    if (Status st = file.seek(record_offset(index)); !st) return st;
    return file.write_all(raw);
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

enum class FormAction {
    None,
    Tag,
    Directory,
    HostArea,
    NodeLinks,
    AreaList,
    Next,
    Previous,
    Append,
    Delete,
    Leave
};

// Turns one event into an action and changes nothing itself, so `edit_areas` can clear the event
// before it acts. The mouse ranges must agree with the form image and with the columns used in
// `dispticarea`.
FormAction form_action(const MK_INPUT& in) {
    if (in.intype == kInOrdinaryKey)
        return in.key == kKeyEsc ? FormAction::Leave : FormAction::None;
    if (in.intype == kInExtendedKey) {
        switch (in.key) {
            case scan::kF1:
                return FormAction::Tag;
            case scan::kF2:
                return FormAction::Directory;
            case scan::kF3:
                return FormAction::HostArea;
            case scan::kF4:
                return FormAction::NodeLinks;
            case scan::kF5:
                return FormAction::AreaList;
            case scan::kPgDn:
                return FormAction::Next;
            case scan::kPgUp:
                return FormAction::Previous;
            case scan::kIns:
                return FormAction::Append;
            case scan::kDel:
                return FormAction::Delete;
            default:
                return FormAction::None;
        }
    }
    if (in.intype != kInMousePress) return FormAction::None;
    // The right button is tested before the left, so a press that reports both leaves the form.
    if (in.rb == 1) return FormAction::Leave;
    if (in.lb != 1) return FormAction::None;
    const int x = in.x, y = in.y;
    // Row 1 holds the menu. The columns between two ranges, such as 13 and 26, give no action.
    if (y == 1) {
        if (in_range(x, 2, 12)) return FormAction::Tag;
        if (in_range(x, 14, 25)) return FormAction::Directory;
        if (in_range(x, 27, 37)) return FormAction::HostArea;
        if (in_range(x, 39, 53)) return FormAction::NodeLinks;
        if (in_range(x, 55, 66)) return FormAction::AreaList;
        if (in_range(x, 68, 72)) return FormAction::Append;
        if (in_range(x, 74, 78)) return FormAction::Delete;
        return FormAction::None;
    }
    if (x == 79 && y == 5) return FormAction::Next;
    if (x == 79 && y == 3) return FormAction::Previous;
    // Rows 3 to 5 are the form's own lines: a press on the label or on the start of the value acts
    // like F1, F2 or F3.
    if (y == 3 && in_range(x, 3, 27)) return FormAction::Tag;
    if (y == 4 && in_range(x, 3, 64)) return FormAction::Directory;
    if (y == 5 && in_range(x, 3, 39)) return FormAction::HostArea;
    return FormAction::None;
}

// Waits for Y or N (either case); other keys and presses are ignored.
bool ask_yes_no(Console& con) {
    for (;;) {
        con.mk_input = {};
        con.getmk();
        if (con.mk_input.intype != kInOrdinaryKey) continue;
        const std::uint8_t k = con.mk_input.key;
        if (k == 'Y' || k == 'y') return true;
        if (k == 'N' || k == 'n') return false;
    }
}

// Saving is not reported on failure: the form keeps the record, and the next save tries again.
void save_current(Marlset& m) { (void)saveticarea(m); }

// Closes the gap in the file first, then cuts the last record's length off, and changes `maxarea`
// and `area` only once the file has been shortened.
void delete_current(Marlset& m) {
    File& file = m.ticarea();
    std::array<std::uint8_t, TICAREA::kSize> raw{};
    // Copies upward from the deleted index, so a record is read before its own place is
    // overwritten. With three records and `area` 1, the one pass copies record 2 over record 1;
    // for the last record there is no pass and the cut alone removes it.
    for (int i = m.area; i <= m.maxarea - 2; ++i) {
        if (!read_record(file, i + 1, raw)) return;  // nothing shortened: no record is lost
        if (!write_record(file, i, raw)) return;
    }
    const Result<std::uint64_t> size = file.size();
    if (!size) return;
    // The subtraction is unsigned, so a file shorter than one record goes to 0 instead of wrapping
    // to a huge length.
    const std::uint64_t length = *size >= TICAREA::kSize ? *size - TICAREA::kSize : 0;
    if (!file.set_length(length)) return;
    --m.maxarea;
    if (m.maxarea <= 0) {
        m.maxarea = 0;
        m.area = 0;
    } else if (m.area > m.maxarea - 1) {
        // Deleting the last of three records leaves `maxarea` 2 and `area` 2, which is then moved
        // back to 1.
        m.area = static_cast<std::uint16_t>(m.maxarea - 1);
    }
    // TicArea still holds the deleted record here. Without this reload the next save would write
    // it over the record that moved into its place.
    get_area(m);
}

// Expects the current record to be saved already, since TicArea is replaced by a blank one. If the
// limit is reached or the file cannot grow, the form stays on the old record.
void append_record(Marlset& m) {
    // Offsets stay within 16 bits, so the file holds at most 327 records.
    if (m.maxarea >= kMaxAreaRecords) return;
    File& file = m.ticarea();
    const Result<std::uint64_t> size = file.size();
    if (!size || !file.set_length(*size + TICAREA::kSize)) return;
    // The old count is the index of the new record, so it is taken before `maxarea` is raised:
    // with three records the new one has index 3.
    m.area = static_cast<std::uint16_t>(m.maxarea);
    ++m.maxarea;
    m.TicArea = TICAREA{};
}

}  // namespace

// After a read error `area` itself moves back one, so that a later save goes to the record that is
// shown. If the second read fails too, the form is blank.
std::uint16_t get_area(Marlset& m) {
    std::array<std::uint8_t, TICAREA::kSize> raw{};
    if (!read_record(m.ticarea(), m.area, raw)) {
        if (m.area > 0) --m.area;
        if (!read_record(m.ticarea(), m.area, raw)) raw.fill(0);
    }
    m.TicArea = TICAREA::decode(raw);
    return m.area;
}

// The place written comes from `area` at the time of the call, so a caller must save before it
// changes `area` or reloads TicArea.
Status saveticarea(Marlset& m) {
    // The blank form of an empty file is not made a record just by being left.
    if (m.area >= m.maxarea && m.TicArea == TICAREA{}) return Status{};
    std::array<std::uint8_t, TICAREA::kSize> raw{};
    m.TicArea.encode(raw);
    if (Status st = write_record(m.ticarea(), m.area, raw); !st) return st;
    // The count is raised only after the write succeeded. On an empty file `area` and `maxarea`
    // are both 0; saving a filled form makes `maxarea` 1, and a following append takes index 1.
    if (m.area >= m.maxarea) m.maxarea = m.area + 1;
    return Status{};
}

// The same n picks the bit in the flag maps and is expected to be the index of `node` in the node
// table. Node 51 with receive, send and hold set reads "RS..H 2:250/51.0" in the tests.
std::string linked_node_text(const TICAREA& area, const TICNODE& node, int n) {
    std::string text;
    text += area.receive.test(n) ? 'R' : '.';
    text += area.send.test(n) ? 'S' : '.';
    text += area.direct.test(n) ? 'D' : '.';
    text += area.crash.test(n) ? 'C' : '.';
    text += area.hold.test(n) ? 'H' : '.';
    return text + " " + full_address(node.to);
}

// Draws the form image first and the values over it, so nothing of the previous record remains. It
// ends by showing the pointer, which callers hide beforehand.
void dispticarea(Marlset& m, Console& con) {
    m.draw_screen(con, cfg_image::kAreaForm);
    con.textcolor(15);
    con.textbackground(1);
    const TICAREA& a = m.TicArea;
    con.gotoxy(21, 3);
    // The width pads and the precision cuts, so the value covers exactly its eight columns.
    con.cprintf("%-8.8s", std::string(a.name.str()).c_str());
    con.gotoxy(45, 3);
    con.cprintf("%-5d", a.fpr);
    con.gotoxy(73, 3);
    // `area` counts from 0, the number on the form from 1.
    con.cprintf("%5d", m.area + 1);
    con.gotoxy(21, 4);
    con.cprintf("%-60.60s", std::string(a.move.str()).c_str());
    con.gotoxy(21, 5);
    con.cprintf("%-30.30s", std::string(a.ivr.str()).c_str());
    int shown = 0;
    for (int n = 0; n < NodeMap::kNodes; ++n) {
        if (!a.nodes.test(n)) continue;
        // Entries fill 17 rows from row 7, then move 28 columns right: entry 17 goes to column 31
        // and entry 34 to column 59. Entry 51 wraps to column 3, row 7, over entry 0.
        const int column = 3 + 28 * ((shown / 17) % 3);
        con.gotoxy(column, 7 + shown % 17);
        con.cputs(linked_node_text(a, m.TicNode[static_cast<std::size_t>(n)], n));
        ++shown;
    }
    con.show_pointer();
}

// Scans the records in file order and stops at the first match. A missing file, a failed open and
// a read error part way all give 0, the same answer as no match.
std::uint16_t file_path_number(DosFs& fs, const Environment& env, std::string_view move) {
    HostLookup lookup(fs, env);
    const std::optional<std::string> path = lookup.findfp();
    if (!path) return 0;
    Result<File> file = fs.open(*path, OpenMode::Read);
    if (!file) return 0;
    const Result<std::uint64_t> size = file->size();
    if (!size) return 0;
    const std::uint64_t records = *size / FilePathRecord::kSize;
    const std::string wanted = ascii_upper(move);
    std::vector<std::uint8_t> raw(FilePathRecord::kSize);
    // The second bound keeps r + 1 within the 16-bit result: the last record looked at has number
    // 65535.
    for (std::uint64_t r = 0; r < records && r < 0xFFFF; ++r) {
        std::fill(raw.begin(), raw.end(), 0);
        if (!file->read_at(r * FilePathRecord::kSize, raw)) return 0;
        // The path's characters follow its length byte, which is not consulted.
        bool match = wanted.size() < raw.size();
        // Compares as many characters as `wanted` has, so "C:\FILES\" matches a record holding
        // "C:\FILES\NEW\". The size test above keeps i + 1 inside the record.
        for (std::size_t i = 0; match && i < wanted.size(); ++i) {
            match = ascii_upper(static_cast<char>(raw[i + 1])) == wanted[i];
        }
        if (match) return static_cast<std::uint16_t>(r + 1);
    }
    return 0;
}

// Edits change TicArea in memory; apart from the area list, nothing here writes the record. An
// unknown `func` returns without a redraw.
void areafunc(Marlset& m, Console& con, int func) {
    bool host_file_missing = false;
    switch (func) {
        case 0: {
            const std::string tag = editstring(con, 14, 1, 21, 3, 8, 8, m.TicArea.name.str());
            m.TicArea.name.set(ascii_upper(tag));
            break;
        }
        case 1: {
            const std::string typed = editstring(con, 14, 1, 21, 4, 60, 58, m.TicArea.move.str());
            m.TicArea.move.set(directory_entry(typed));
            // The lookup uses the text as stored in `move`, after `directory_entry` has worked on
            // it, not the text as typed, so `fpr` belongs to the directory that is saved.
            m.TicArea.fpr =
                m.without_bbs ? 0 : file_path_number(m.fs(), m.env(), m.TicArea.move.str());
            break;
        }
        case 2:
            host_file_missing = !get_ivr_area(m, con);
            break;
        case 3:
            get_nodes(m, con);
            break;
        case 4:
            // Saved first, so that the jump loses no edit of the record being left.
            save_current(m);
            // The list sets `area` alone, so the record has to be loaded afterwards. If the user
            // leaves the list without a choice, this reads back the record just saved.
            pick_area(m, con);
            get_area(m);
            break;
        default:
            return;
    }
    con.hide_pointer();
    dispticarea(m, con);
    // Shown after the redraw, which would otherwise draw the form over the message.
    if (host_file_missing) show_host_files_missing(con);
}

// The save comes first because paging and append replace TicArea. It also matters for delete: an
// edit survives the answer N, and a filled form of an empty file is already a record when it is
// deleted.
void chngarea(Marlset& m, Console& con, int updown) {
    save_current(m);
    switch (updown) {
        case 0:
            // At the last record `area` stays, and the record is simply read again.
            if (m.maxarea > 0 && m.area < m.maxarea - 1) ++m.area;
            get_area(m);
            break;
        case 1:
            if (m.area > 0) --m.area;
            get_area(m);
            break;
        case 2:
            append_record(m);
            break;
        case 3: {
            con.hide_pointer();
            con.textcolor(15);
            con.textbackground(0);
            con.gotoxy(1, 25);
            con.clreol();
            con.cputs(kAskDeleteArea);
            con.textbackground(1);
            con.show_pointer();
            if (ask_yes_no(con)) delete_current(m);
            con.hide_pointer();
            // Row 25 is blanked after either answer, and the background is set back to 1 for the
            // form.
            con.textbackground(0);
            con.gotoxy(1, 25);
            con.clreol();
            con.textbackground(1);
            break;
        }
        default:
            break;
    }
    con.hide_pointer();
    dispticarea(m, con);
}

// Starts from the record in the file, so changes left unsaved in TicArea by an earlier run are
// dropped here.
void edit_areas(Marlset& m, Console& con) {
    get_area(m);
    con.hide_pointer();
    // Taken before the form is drawn and with the pointer hidden; Leave puts it back.
    const ScreenImage saved = con.get_image();
    dispticarea(m, con);
    con.mk_input = {};
    for (;;) {
        con.getmk();
        const FormAction action = form_action(con.mk_input);
        // The event is already decoded into `action`, so the screens opened below start without
        // it.
        con.mk_input = {};
        switch (action) {
            case FormAction::Tag:
                areafunc(m, con, 0);
                break;
            case FormAction::Directory:
                areafunc(m, con, 1);
                break;
            case FormAction::HostArea:
                areafunc(m, con, 2);
                break;
            case FormAction::NodeLinks:
                areafunc(m, con, 3);
                break;
            case FormAction::AreaList:
                areafunc(m, con, 4);
                break;
            case FormAction::Next:
                chngarea(m, con, 0);
                break;
            case FormAction::Previous:
                chngarea(m, con, 1);
                break;
            case FormAction::Append:
                chngarea(m, con, 2);
                break;
            case FormAction::Delete:
                chngarea(m, con, 3);
                break;
            case FormAction::None:
                break;
            case FormAction::Leave:
                save_current(m);
                con.mk_input = {};
                con.hide_pointer();
                con.put_image(saved);
                con.show_pointer();
                return;
        }
        con.mk_input = {};
    }
}

}  // namespace marl
