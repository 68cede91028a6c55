// The host file-area picker: the host BBS's file areas from FILES.IVR, 20 to a page; a choice
// ties the current area (TicArea.num and .ivr) to one of them, or unties it ("NONE").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"

namespace marl {

inline constexpr std::string_view kNoHostFileAreas = "Cannot open Ivr File area file!";
inline constexpr int kHostAreaLines = 20;
// The picker's first line on a node without the BBS, where only "no host area" (0, NONE) can be
// chosen.
inline constexpr std::string_view kWithoutBbsLine = "No host areas: the node has no BBS";

// One line of the picker: host area number (from 1; 0 for an empty line) and its name.
struct FILEAREAS {
    std::uint16_t num = 0;
    std::string name;
};
using FileAreaPage = std::array<FILEAREAS, kHostAreaLines>;

// Runs the picker until a choice, Esc or a right press. On a node without the BBS no host file is
// read and only "NONE" can be chosen. False when FILES.IVR cannot be opened;
// the picker then leaves at once with TicArea unchanged.
bool get_ivr_area(Marlset& m, Console& con);

// Loads a page: 0 first, 1 previous, 2 next (moves `ecur`). False when FILES.IVR cannot be
// opened; the page is then empty.
bool load_ivr_areas(Marlset& m, int func, FileAreaPage& page);

void disp_ivr_areas(Console& con, Marlset& m, const FileAreaPage& page);

// Takes line `func` (0-19) of the page, or "NONE" for 20, into TicArea.
void set_ivr_area(Marlset& m, const FileAreaPage& page, int func);

// Writes the FILES.IVR failure on row 25 of the screen, white on black.
void show_host_files_missing(Console& con);

}  // namespace marl
