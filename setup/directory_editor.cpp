// The directory form of DIR.TIC.
#include "setup/directory_editor.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "shared/console/editors.h"
#include "shared/console/input_event.h"
#include "shared/dos/wildcard.h"
#include "shared/records/config_files.h"
#include "shared/records/host_lookup.h"

namespace marl {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr int kValueColor = 15, kFieldColor = 14, kBlue = 1;
constexpr int kValueColumn = 13, kMailRow = 11, kFileRow = 12;
constexpr int kDirectoryLength = 60;

// Returns the `func` value that edirfunc() takes: 0 for the mail directory, 1 for the file
// directory. F1 and F2 choose directly. A left press counts on a label in row 9 or anywhere on the
// value's own row, so a press at column 40, row 12 gives 1.
std::optional<int> form_action(const MK_INPUT& in) {
    if (in.intype == kInExtendedKey) {
        if (in.key == scan::kF1) return 0;
        if (in.key == scan::kF2) return 1;
        return std::nullopt;
    }
    if (in.intype != kInMousePress || in.lb != 1) return std::nullopt;
    if ((in.y == 9 && in.x >= 3 && in.x <= 24) || (in.y == kMailRow && in.x >= 3 && in.x <= 76)) {
        return 0;
    }
    if ((in.y == 9 && in.x >= 27 && in.x <= 48) || (in.y == kFileRow && in.x >= 3 && in.x <= 76)) {
        return 1;
    }
    return std::nullopt;
}

bool leaves(const MK_INPUT& in) {
    return (in.intype == kInOrdinaryKey && in.key == kEsc) ||
           (in.intype == kInMousePress && in.rb == 1);
}

// Rewinds first, so each save replaces the record at the start of the open file instead of
// following the last position.
void write_dir_record(File& ticdir, const TICDIR& dir) {
    if (!ticdir.seek(0)) return;
    // Write errors on DIR.TIC are not reported; the record stays in memory for the next leave.
    static_cast<void>(ticdir.write_all(encode_dir_tic(dir)));
}

}  // namespace

// A 60-character entry without a separator grows to 61 here, is cut to 59 and gets its backslash
// back, ending at exactly 60. An empty entry becomes a lone backslash.
std::string directory_entry(std::string_view typed) {
    std::string text = ascii_upper(typed);
    fixslash(text);
    if (text.size() > static_cast<std::size_t>(kDirectoryLength)) {
        // The field holds 60 characters: the added backslash takes the last typed one's place.
        text.resize(kDirectoryLength - 1);
        fixslash(text);
    }
    return text;
}

void disp_edit_dir(Marlset& m, Console& con) {
    con.hide_pointer();
    m.draw_screen(con, cfg_image::kDirectoryForm);
    con.textcolor(kValueColor);
    con.textbackground(kBlue);
    const std::string mail(m.TicDir.mail.str()), file(m.TicDir.file.str());
    con.gotoxy(kValueColumn, kMailRow);
    // Padded and cut to 60 columns, so a shorter new value also wipes the tail of the longer one
    // it replaces.
    con.cprintf("%-60.60s", mail.c_str());
    con.gotoxy(kValueColumn, kFileRow);
    con.cprintf("%-60.60s", file.c_str());
    con.show_pointer();
}

// Any `func` other than 0 edits the file directory. The result passes through directory_entry()
// whichever key ended the field.
void edirfunc(Marlset& m, Console& con, int func) {
    FixedText<61>& field = func == 0 ? m.TicDir.mail : m.TicDir.file;
    const std::string typed =
        editstring(con, kFieldColor, kBlue, kValueColumn, func == 0 ? kMailRow : kFileRow,
                   kDirectoryLength, kDirectoryLength, field.str());
    field.set(directory_entry(typed));
    disp_edit_dir(m, con);
}

void edit_dirs(Marlset& m, Console& con) {
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    disp_edit_dir(m, con);
    con.mk_input = {};
    for (;;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        if (leaves(in)) break;
        if (const auto func = form_action(in)) edirfunc(m, con, *func);
        con.mk_input = {};
    }
    // Written on every way out, edited or not; until here the edits exist only in TicDir.
    write_dir_record(m.ticdir(), m.TicDir);
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
}

}  // namespace marl
