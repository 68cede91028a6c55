// The area editor: one record of AREAS.TIC at a time in the area form, with paging, append and
// delete; F3, F4 and F5 open the host file-area picker, the node-link screen and the area list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/console.h"
#include "shared/records/config_records.h"

namespace marl {

// AREAS.TIC offsets stay within 16 bits: records 0 to 326.
inline constexpr int kMaxAreaRecords = 327;

inline constexpr std::string_view kAskDeleteArea = "Are you sure delete this area? (Y/N)  ";

// Runs the form until Esc or a right press; the current record is saved on leaving.
void edit_areas(Marlset& m, Console& con);

// Loads record `area` into TicArea (all zero past the end of the file); a read error falls back
// to the record before it. Returns `area`.
std::uint16_t get_area(Marlset& m);

// Writes TicArea at its place in AREAS.TIC. A record saved at or past `maxarea` (the form of an
// empty file) counts as a record from then on, so an append never reuses its index; that form
// is not written while it is still blank.
Status saveticarea(Marlset& m);

void dispticarea(Marlset& m, Console& con);

// 0 next, 1 previous, 2 append, 3 delete (asks first); saves the current record first.
void chngarea(Marlset& m, Console& con, int updown);

// 0 tag, 1 directory, 2 host file area, 3 node links, 4 area list; redraws the form.
void areafunc(Marlset& m, Console& con, int func);

// The five flag characters of node n in `area` ("RSDCH", '.' for a clear bit) and its address.
std::string linked_node_text(const TICAREA& area, const TICNODE& node, int n);

// The number (from 1) of the first FILEPATH.IVR record whose path text begins with `move`,
// ignoring case; 0 when none does or the file cannot be read.
std::uint16_t file_path_number(DosFs& fs, const Environment& env, std::string_view move);

}  // namespace marl
