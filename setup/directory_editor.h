// The directory editor: the netmail and inbound directories of DIR.TIC.
#pragma once

#include <string>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"

namespace marl {

// Runs the form until Esc or a right press, then writes TicDir (122 bytes) to DIR.TIC.
void edit_dirs(Marlset& m, Console& con);

void disp_edit_dir(Marlset& m, Console& con);

// Edits `mail` (0) or `file` (1) of TicDir, then redraws the form.
void edirfunc(Marlset& m, Console& con, int func);

// A typed directory as it is stored: upper case, ending with a separator, at most 60 characters
// (a 60-character entry without one loses its last character to the backslash).
std::string directory_entry(std::string_view typed);

}  // namespace marl
