// The area list: the areas of AREAS.TIC, 20 to a page, as last saved; a choice sets `area`.
#pragma once

#include "setup/marlset.h"
#include "shared/console/console.h"

namespace marl {

// Runs the list until a choice, Esc or a right press; a choice beyond the last area takes the
// last one (0 with no areas).
void pick_area(Marlset& m, Console& con);

// Draws a page: 0 first, 1 previous, 2 next (moves `acur`).
void disp_areas(Marlset& m, Console& con, int func);

}  // namespace marl
