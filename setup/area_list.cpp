// The area list: keys 1-9 and A-K or a press on a line jump to that area.
#include "setup/area_list.h"

#include <algorithm>
#include <array>

#include "shared/console/input_event.h"

namespace marl {
namespace {

constexpr int kLines = 20;
// Negative, so that they cannot be mistaken for a line number, which starts at 1.
enum : int { kNoChoice = -1, kPrevious = -2, kNext = -3, kLeave = -4 };

// The line chosen (from 1), a page move, leaving, or kNoChoice.
int list_action(const MK_INPUT& in) {
    if (in.intype == kInOrdinaryKey) {
        const std::uint8_t k = in.key;
        if (k == kKeyEsc) return kLeave;
        if (k >= '1' && k <= '9') return k - '0';
        if (k >= 'A' && k <= 'K') return k - 'A' + 10;
        if (k >= 'a' && k <= 'k') return k - 'a' + 10;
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
    if (in.x == 49 && in.y == 2) return kPrevious;
    if (in.x == 49 && in.y == 21) return kNext;
    if (in.y >= 2 && in.y <= 21 && in.x >= 28 && in.x <= 50) return in.y - 1;
    return kNoChoice;
}

}  // namespace

// `acur` is the index of the top line. With 25 areas, paging down goes 0, 20, 24, so the last page
// shows record 25 alone, and paging up from there starts at 4.
void disp_areas(Marlset& m, Console& con, int func) {
    const int last = std::max(0, static_cast<int>(m.maxarea) - 1);
    if (func == 0) m.acur = 0;
    if (func == 1) m.acur = static_cast<std::uint16_t>(std::max(0, m.acur - kLines));
    if (func == 2) m.acur = static_cast<std::uint16_t>(std::min(last, m.acur + kLines));

    m.draw_screen(con, cfg_image::kAreaList);
    con.textcolor(15);
    con.textbackground(1);
    std::array<std::uint8_t, TICAREA::kSize> raw{};
    for (int i = 0; i < kLines && m.acur + i < m.maxarea; ++i) {
        const int index = m.acur + i;
        // Cleared for each line, so a failed read shows an empty tag and not the one above.
        raw.fill(0);
        (void)m.ticarea().read_at(static_cast<std::uint64_t>(index) * TICAREA::kSize, raw);
        const TICAREA scratch = TICAREA::decode(raw);
        con.gotoxy(31, i + 2);
        con.cprintf("%5d %-8.8s", index + 1, std::string(scratch.name.str()).c_str());
    }
    con.show_pointer();
}

// Changes `area` but not TicArea: the caller saves before the call and loads the record after it.
void pick_area(Marlset& m, Console& con) {
    con.hide_pointer();
    const ScreenImage saved = con.get_image();
    disp_areas(m, con, 0);
    con.mk_input = {};
    for (;;) {
        con.getmk();
        const int action = list_action(con.mk_input);
        con.mk_input = {};
        if (action == kLeave) break;
        if (action == kPrevious || action == kNext) {
            con.hide_pointer();
            disp_areas(m, con, action == kPrevious ? 1 : 2);
        } else if (action > 0) {
            const int chosen = m.acur + action - 1;
            const int last = static_cast<int>(m.maxarea) - 1;
            m.area = static_cast<std::uint16_t>(last < 0 ? 0 : std::min(chosen, last));
            break;
        }
    }
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(saved);
    con.show_pointer();
}

}  // namespace marl
