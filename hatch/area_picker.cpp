// marlpost's choice of area: the tag typed into the form (F1) or picked from a paged list of
// AREAS.TIC (F2). Either way the area's record is left in TicArea, its tag in the form's area
// field and its directory in the file field.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "hatch/marlpost.h"
#include "shared/console/editors.h"
#include "shared/console/input_event.h"
#include "shared/dos/wildcard.h"

namespace marl {

namespace {

constexpr int kPageSize = 20;
constexpr int kListTop = 2, kListBottom = 21, kListLeft = 28, kListRight = 50, kMarkColumn = 49;

// The page entry a selection key stands for: '1'-'9' entries 0-8, 'A'-'K' entries 9-19.
std::optional<int> entry_of_key(std::uint8_t key) {
    const int c = std::toupper(key);
    if (c >= '1' && c <= '9') return c - '1';
    if (c >= 'A' && c <= 'K') return c - 'A' + 9;
    return std::nullopt;
}

}  // namespace

// Reads record `index` of AREAS.TIC into TicArea; a record beyond the end leaves it cleared.
bool Marlpost::read_area(std::uint16_t index) {
    std::array<std::uint8_t, TICAREA::kSize> bytes{};
    Result<std::size_t> got =
        areas_.read_at(static_cast<std::uint64_t>(index) * TICAREA::kSize, bytes);
    if (!got || *got != bytes.size()) return false;
    TicArea = TICAREA::decode(bytes);
    return true;
}

void Marlpost::edit_area(Console& con) {
    clr25(con);
    hatch.area = field_text(FormField::Area,
                            editstring(con, 14, 1, 8, 3, HatchForm::kAreaLength, 8, hatch.area));
    if (match_area()) {
        hatch.file = std::string(TicArea.move.str());
    } else {
        txt25(con, kNoMatchingArea);
    }
    disp_hatch(con);
}

bool Marlpost::match_area() {
    for (std::uint16_t i = 0; i < maxareas; ++i) {
        if (!read_area(i)) return false;
        if (iequals(TicArea.name.str(), hatch.area)) return true;
    }
    return false;
}

void Marlpost::pick_area(Console& con) {
    get_area(con);
    TicArea = TICAREA{};
    static_cast<void>(read_area(area));  // an empty AREAS.TIC leaves the record cleared
    hatch.area = std::string(TicArea.name.str());
    hatch.file = std::string(TicArea.move.str());
    disp_hatch(con);
}

void Marlpost::get_area(Console& con) {
    con.hide_pointer();
    const ScreenImage scrnsave = con.get_image();
    con.show_pointer();
    disp_areas(con, 0);

    const auto choose = [this](int entry) {
        const int chosen = std::min<int>(acur + entry, std::max<int>(maxareas - 1, 0));
        area = static_cast<std::uint16_t>(chosen);
    };
    con.mk_input = {};
    for (bool open = true; open;) {
        con.getmk();
        const MK_INPUT in = con.mk_input;
        con.mk_input = {};
        if (in.intype == kInOrdinaryKey) {
            if (const std::optional<int> entry = entry_of_key(in.key)) {
                choose(*entry);
                open = false;
            } else if (in.key == kKeyEsc) {
                open = false;
            }
        } else if (in.intype == kInExtendedKey) {
            if (in.key == scan::kPgUp) disp_areas(con, 1);
            if (in.key == scan::kPgDn) disp_areas(con, 2);
        } else if (in.intype == kInMousePress && in.lb == 1) {
            if (in.x == kMarkColumn && in.y == kListTop) {
                disp_areas(con, 1);
            } else if (in.x == kMarkColumn && in.y == kListBottom) {
                disp_areas(con, 2);
            } else if (in.x >= kListLeft && in.x <= kListRight && in.y >= kListTop &&
                       in.y <= kListBottom) {
                choose(in.y - kListTop);
                open = false;
            }
        } else if (in.intype == kInMousePress && in.rb == 1) {
            open = false;
        }
    }
    con.mk_input = {};
    con.hide_pointer();
    con.put_image(scrnsave);
    con.show_pointer();
}

void Marlpost::disp_areas(Console& con, int func) {
    con.hide_pointer();
    if (func == 0) acur = 0;
    if (func == 1) acur = static_cast<std::uint16_t>(acur >= kPageSize ? acur - kPageSize : 0);
    if (func == 2) {
        const int last = std::max<int>(maxareas - 1, 0);
        acur = static_cast<std::uint16_t>(std::min<int>(acur + kPageSize, last));
    }
    show_image(con, hat_image::kAreaList);
    for (int i = 0; i < kPageSize && acur + i < maxareas; ++i) {
        TicArea = TICAREA{};
        static_cast<void>(read_area(static_cast<std::uint16_t>(acur + i)));  // a short read shows a blank tag
        con.gotoxy(31, i + kListTop);
        const std::string name(TicArea.name.str());
        con.cprintf("%5d %-8.8s", acur + i + 1, name.c_str());
    }
    con.show_pointer();
}

}  // namespace marl
