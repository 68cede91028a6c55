// marlset's main menu: F1 areas, F2 nodes, F3 directories, F4 leave; the same on row 1 by mouse.
#include "setup/marlset.h"
#include "setup/area_editor.h"
#include "setup/directory_editor.h"
#include "setup/node_list_editor.h"
#include "shared/console/input_event.h"

namespace marl {

MenuAction menu_action(const MK_INPUT& input) {
    if (input.intype == kInExtendedKey) {
        switch (input.key) {
            case scan::kF1:
                return MenuAction::EditAreas;
            case scan::kF2:
                return MenuAction::EditNodes;
            case scan::kF3:
                return MenuAction::EditDirs;
            case scan::kF4:
                return MenuAction::Leave;
            default:
                return MenuAction::None;
        }
    }
    if (input.intype == kInMousePress && input.lb == 1 && input.y == 1) {
        if (input.x >= 2 && input.x <= 14) return MenuAction::EditAreas;
        if (input.x >= 17 && input.x <= 29) return MenuAction::EditNodes;
        if (input.x >= 32 && input.x <= 44) return MenuAction::EditDirs;
        if (input.x >= 47 && input.x <= 53) return MenuAction::Leave;
    }
    return MenuAction::None;
}

// Hides the pointer and copies image k onto the screen; the caller writes the values and shows
// the pointer. An image that cannot be read shows as black blanks, as a short file does.
void Marlset::show_image(Console& con, int k) {
    if (!scrndata_ || !scrndata_->show(con, k)) con.put_image(ScreenImage{});
}

void Marlset::run(Console& con) {
    con.mouse_start();
    con.ins = 0;
    con.set_cursor(CursorShape::None);
    con.textcolor(15);
    con.textbackground(1);
    show_image(con, cfg_image::kMainMenu);
    con.show_pointer();
    con.mk_input = {};
    main_menu(con);
    leave(con);
}

void Marlset::main_menu(Console& con) {
    for (;;) {
        con.getmk();
        const MenuAction action = menu_action(con.mk_input);
        con.mk_input = {};
        switch (action) {
            case MenuAction::EditAreas:
                edit_areas(*this, con);
                break;
            case MenuAction::EditNodes:
                edit_nodes(*this, con);
                break;
            case MenuAction::EditDirs:
                edit_dirs(*this, con);
                break;
            case MenuAction::Leave:
                return;
            case MenuAction::None:
                break;
        }
    }
}

// Each editor has written its data back when it returned, so nothing is written here; the files
// close with this object.
void Marlset::leave(Console& con) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(0);
    con.clrscr();
    con.refresh();
}

}  // namespace marl
