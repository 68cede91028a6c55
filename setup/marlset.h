// marlset, the full-screen editor of AREAS.TIC, NODES.TIC and DIR.TIC: its start-up and main menu.
//
// The program runs in two stages so that every start-up message is printed on the normal output
// before the terminal is taken over: start() checks the host BBS's files, creates DUPES and HOLD,
// opens (or creates) the three configuration files and the screen-image file and keeps them open;
// run() then draws the main menu on a console and dispatches until the user leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "shared/console/console.h"
#include "shared/console/mk_input.h"
#include "shared/console/screen_images.h"
#include "shared/dos/desqview.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/dos/file.h"
#include "shared/dos/status.h"
#include "shared/records/config_records.h"

namespace marl {

// Image indexes of cfgscrn.dat (index 1 is not used).
namespace cfg_image {
inline constexpr int kMainMenu = 0;
inline constexpr int kAreaForm = 2;
inline constexpr int kHostAreaPicker = 3;
inline constexpr int kNodeLinks = 4;
inline constexpr int kAreaList = 5;
inline constexpr int kNodeList = 6;
inline constexpr int kNodeForm = 7;
inline constexpr int kDirectoryForm = 8;
}  // namespace cfg_image

inline constexpr std::string_view kCfgScreenFile = "cfgscrn.dat";

// The exact start-up failure messages.
inline constexpr std::string_view kNoHostConfig = "Cannot open ivr config file!\n";
inline constexpr std::string_view kNoHostConstant = "Cannot open ivr constant file!\n";
inline constexpr std::string_view kNoDirTic = "Cannot open DIR.TIC!\n";
inline constexpr std::string_view kNoAreasTic = "Cannot open AREAS.TIC!\n";
inline constexpr std::string_view kNoNodesTic = "Cannot open NODES.TIC!\n";

// What an event in the main menu asks for.
enum class MenuAction { None, EditAreas, EditNodes, EditDirs, Leave };

// F1-F4, or a left press on the row-1 labels; everything else (ordinary keys, Esc, the right
// button, presses elsewhere) asks for nothing.
MenuAction menu_action(const MK_INPUT& input);

class Marlset {
  public:
    // `out` receives the start-up messages; `data_directory` is the second place the screen-image
    // file is looked for, after the working directory of `fs`.
    Marlset(DosFs& fs, const Environment& env, std::ostream& out,
            std::string data_directory = std::string(installed_data_directory()));
    Marlset(const Marlset&) = delete;
    Marlset& operator=(const Marlset&) = delete;

    // The start-up steps that come before the screen, in order. On failure the message has been
    // printed on `out` and the returned status carries it; the program then ends (non-zero).
    Status start(Desqview& desqview);

    // The mouse test and the main menu, until F4 or the exit label; the console is left cleared
    // white on black. Requires a successful start().
    void run(Console& con);

    // The editor's state, named as the editors use it.
    std::uint16_t area = 0;     // current area record
    std::int32_t maxarea = 0;   // number of whole records in AREAS.TIC
    std::uint16_t maxfile = 0;  // number of host file areas (CONSTANT.IVR's MaxFile)
    std::uint16_t acur = 0;     // first area shown in the area list
    std::uint16_t ecur = 0;     // first host file area shown in the picker
    // marlock.toml says bbs = "none": no host file is read, and the host-area picker offers only
    // "no host area".
    bool without_bbs = false;
    TICDIR TicDir;
    NodeTable TicNode{};
    NodeTable TempNode{};
    TICAREA TicArea;

    // The open configuration files (AREAS.TIC, NODES.TIC, DIR.TIC), open from start() on.
    File& ticarea() { return ticarea_; }
    File& ticnode() { return ticnode_; }
    File& ticdir() { return ticdir_; }

    // The file system and environment the host's files are looked up in.
    DosFs& fs() { return fs_; }
    const Environment& env() const { return env_; }

    // Draws screen image k of cfgscrn.dat (black blanks when it cannot be read); the caller hides
    // the pointer before and shows it after writing the values.
    void draw_screen(Console& con, int k) { show_image(con, k); }

  private:
    Status fail(std::string_view message);
    Status read_settings();
    Status check_host_config();
    Status read_host_constants();
    void make_work_directories();
    Result<File> open_config_file(std::string_view name, std::string_view failure,
                                  FileAccess access = FileAccess::Shared);
    Status open_config_files();
    Status open_screen_images();

    void show_image(Console& con, int k);
    void main_menu(Console& con);
    void leave(Console& con);

    DosFs& fs_;
    const Environment& env_;
    std::ostream& out_;
    std::string data_directory_;
    File ticarea_, ticnode_, ticdir_;
    std::optional<ScreenImages> scrndata_;
};

}  // namespace marl
