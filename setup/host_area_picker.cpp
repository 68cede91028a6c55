// The host file-area picker: pages of FILES.IVR names; keys 0-9, A-K or a press choose a line.
#include "setup/host_area_picker.h"

#include <algorithm>

#include "shared/console/input_event.h"
#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"

namespace marl {
namespace {

// One past the last line index, 19, so set_ivr_area() can take a line or "NONE" through the same
// argument.
constexpr int kNone = 20;
// Negative, so they cannot be mistaken for a line index.
enum : int { kNoChoice = -1, kPrevious = -2, kNext = -3, kLeave = -4 };

// The line chosen (0-19, kNone) or a page move or leaving; kNoChoice for anything else.
int picker_action(const MK_INPUT& in) {
    if (in.intype == kInOrdinaryKey) {
        const std::uint8_t k = in.key;
        if (k == kKeyEsc) return kLeave;
        if (k == '0') return kNone;
        if (k >= '1' && k <= '9') return k - '1';
        if (k >= 'A' && k <= 'K') return k - 'A' + 9;
        if (k >= 'a' && k <= 'k') return k - 'a' + 9;
        return kNoChoice;
    }
    if (in.intype == kInExtendedKey) {
        if (in.key == scan::kPgUp) return kPrevious;
        if (in.key == scan::kPgDn) return kNext;
        return kNoChoice;
    }
    if (in.intype != kInMousePress) return kNoChoice;
    if (in.rb == 1) return kLeave;
    if (in.lb != 1) return kNoChoice;
    // Column 60 lies just right of the lines' columns 18-59, so the page marks on rows 2 and 21 do
    // not clash with the first and last line.
    if (in.x == 60 && in.y == 2) return kPrevious;
    if (in.x == 60 && in.y == 21) return kNext;
    if (in.y == 23 && in.x >= 56 && in.x <= 61) return kNone;
    if (in.y >= 2 && in.y <= 21 && in.x >= 18 && in.x <= 59) return in.y - 2;
    return kNoChoice;
}

}  // namespace

// The page is cleared before anything can return, so no lines of an earlier page remain after a
// failure. The host file is looked up and opened afresh for each page.
bool load_ivr_areas(Marlset& m, int func, FileAreaPage& page) {
    page.fill(FILEAREAS{});
    if (m.without_bbs) return true;  // no host areas: the page stays empty
    HostLookup lookup(m.fs(), m.env());
    const std::optional<std::string> path = lookup.findf();
    if (!path) return false;
    Result<File> file = m.fs().open(*path, OpenMode::ReadWrite);
    if (!file) return false;

    // Kept at 0 when there are no host areas, so that paging down leaves `ecur` at 0.
    const int last = std::max(0, static_cast<int>(m.maxfile) - 1);
    if (func == 0) m.ecur = 0;
    if (func == 1) m.ecur = static_cast<std::uint16_t>(std::max(0, m.ecur - kHostAreaLines));
    // Stops at the last area, not at a page boundary: with 45 areas, 40 + 20 is cut to 44 and the
    // page shows area 45 alone. Paging up from there gives 24, so pages need not start at
    // multiples of 20.
    if (func == 2) m.ecur = static_cast<std::uint16_t>(std::min(last, m.ecur + kHostAreaLines));

    std::array<std::uint8_t, FilesIvrRecord::kSize> raw{};
    int line = 0;
    for (int r = m.ecur; r < m.maxfile && line < kHostAreaLines; ++r, ++line) {
        // Zeroed for each record because the read's result is ignored; otherwise an incomplete
        // read could show bytes of the record before it.
        raw.fill(0);
        (void)file->read_at(static_cast<std::uint64_t>(r) * FilesIvrRecord::kSize, raw);
        // Records count from 0 and area numbers from 1, which leaves 0 free to mark an empty line.
        page[static_cast<std::size_t>(line)].num = static_cast<std::uint16_t>(r + 1);
        page[static_cast<std::size_t>(line)].name = FilesIvrRecord::decode(raw).Name;
    }
    return true;
}

// The caller hides the pointer beforehand; this shows it again. Both formats fill the same 36
// columns, 23 to 58.
void disp_ivr_areas(Console& con, Marlset& m, const FileAreaPage& page) {
    m.draw_screen(con, cfg_image::kHostAreaPicker);
    con.textcolor(15);
    con.textbackground(1);
    for (int i = 0; i < kHostAreaLines; ++i) {
        const FILEAREAS& line = page[static_cast<std::size_t>(i)];
        con.gotoxy(23, i + 2);
        if (m.without_bbs) {
            con.cprintf("%-36.36s", i == 0 ? std::string(kWithoutBbsLine).c_str() : "");
        } else {
            con.cprintf("% 5d %-30.30s", line.num, line.name.c_str());
        }
    }
    con.show_pointer();
}

// Choosing an empty line stores number 0 with an empty name, which is not the same record as
// "NONE".
void set_ivr_area(Marlset& m, const FileAreaPage& page, int func) {
    if (func == kNone) {
        m.TicArea.ivr.set("NONE");
        m.TicArea.num = 0;
        return;
    }
    const FILEAREAS& line = page[static_cast<std::size_t>(func)];
    m.TicArea.ivr.set(line.name);
    m.TicArea.num = line.num;
}

void show_host_files_missing(Console& con) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(0);
    con.gotoxy(1, 25);
    con.clreol();
    con.cputs(kNoHostFileAreas);
    con.textbackground(1);
    con.show_pointer();
}

// The first page is loaded before the screen is saved or drawn, so a failure there leaves the
// caller's screen as it was.
bool get_ivr_area(Marlset& m, Console& con) {
    FileAreaPage page;
    if (!load_ivr_areas(m, 0, page)) {
        con.mk_input = {};
        return false;
    }
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    disp_ivr_areas(con, m, page);
    con.mk_input = {};
    bool ok = true;
    for (;;) {
        con.getmk();
        const int action = picker_action(con.mk_input);
        con.mk_input = {};
        if (action == kLeave) break;
        if (action == kPrevious || action == kNext) {
            ok = load_ivr_areas(m, action == kPrevious ? 1 : 2, page);
            // A failure while paging leaves through the common exit below, so the saved screen is
            // still put back before false is returned.
            if (!ok) break;
            con.hide_pointer();
            disp_ivr_areas(con, m, page);
        } else if (action == kNone || (action >= 0 && !m.without_bbs)) {
            // With no BBS the line choices fall through without effect and the loop waits for the
            // next event.
            set_ivr_area(m, page, action);
            break;
        }
    }
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
    return ok;
}

}  // namespace marl
