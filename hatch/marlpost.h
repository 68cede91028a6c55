// marlpost, the hatch program: a one-screen form (area, file, replaces, description) whose F6
// announces the file to every node linked to the area for sending, and the same hatch from the
// command line (`marlpost hatch`), through the one dispatch hatch_file().
//
// load() reads marlock.toml (when present), DIR.TIC and NODES.TIC, opens AREAS.TIC for the run
// and works out the next netmail number; start() does that and opens the screen-image file,
// printing any failure before the terminal is taken over; run() then shows the form and handles
// it until the user quits.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "hatch/hatch_fields.h"
#include "hatch/hatch_report.h"
#include "shared/console/console.h"
#include "shared/console/screen_images.h"
#include "shared/dos/desqview.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/file.h"
#include "shared/dos/random.h"
#include "shared/dos/status.h"
#include "shared/records/config_records.h"
#include "shared/records/node_directories.h"
#include "shared/records/node_settings.h"

namespace marl {

namespace hat_image {
inline constexpr int kForm = 0;
inline constexpr int kAreaList = 1;
}  // namespace hat_image

inline constexpr std::string_view kHatScreenFile = "hatscrn.dat";

// The exact start-up failure messages.
inline constexpr std::string_view kNoDirTicHatch = "Unable to open DIR.TIC\n";
inline constexpr std::string_view kNoNodesTicHatch = "Unable to open NODES.TIC\n";
inline constexpr std::string_view kNoAreasTicHatch = "Unable to open AREAS.TIC\n";
// Status-line texts.
inline constexpr std::string_view kFileNotFound = "File not found.";
inline constexpr std::string_view kNoMatchingArea = "No matching area in Marlock files.";

// What an event on the form asks for.
enum class FormAction { None, EditArea, PickArea, EditFile, EditDesc, EditReplace, Send, Quit };

// F1-F7, the row-1 legend and the field rows 3-6 by left press; everything else is None.
FormAction form_action(const MK_INPUT& input);

class Marlpost {
  public:
    // `out` receives the start-up messages (later failures go on the status line);
    // `random` names the outbound TICs; `data_directory` is the second place the screen-image
    // file is looked for, after the working directory.
    Marlpost(DosFs& fs, Clock& clock, Random& random, std::ostream& out,
             std::string data_directory = std::string(installed_data_directory()));
    Marlpost(const Marlpost&) = delete;
    Marlpost& operator=(const Marlpost&) = delete;

    // The start-up steps that need no screen: the run's time stamp, the configuration files and
    // the next netmail number. On failure the message has been printed on `out`.
    Status load();
    // load() and the screen-image file. On failure the message has been printed on `out`; the
    // program then ends (non-zero).
    Status start(Desqview& desqview);
    // The form until F7 or the Quit label; leaves the console cleared white on black.
    void run(Console& con);

    // Where the form writes what each F6 did: the lines the command-line hatch prints. Without
    // it they are not kept.
    void set_log(std::ostream& log) { log_ = &log; }

    // The one dispatch of F6 and of the command line, for the form's fields in `hatch` and the
    // area in TicArea: refused before anything is written when the tag does not name TicArea,
    // when the file is not one readable regular file, and as `rules` ask; otherwise the CRC-32,
    // one TIC and one message per node linked for sending, and the duplicate record, which is
    // appended when some node was sent the file, or when no node is linked for sending (a dry
    // run writes nothing). `on_node` is called before each node is served, with its address.
    std::variant<HatchRefusal, HatchReport> hatch_file(
        const HatchRules& rules, const std::function<void(std::string_view)>& on_node = {});

    // The command-line hatch after load(): the fields as the form would hold them, the area
    // looked up as F1 does. Prints the report (or the refusal, one line on `err`) and gives the
    // exit status (see hatch/command_line.h).
    int hatch_command(const HatchForm& fields, const HatchRules& rules, std::ostream& out,
                      std::ostream& err);

    // Looks hatch.area up in AREAS.TIC (F1's look-up), leaving the record read last in TicArea.
    bool match_area();
    HatchForm hatch;
    TICDIR TicDir;
    NodeTable TicNode{};
    NodeSettings settings;  // marlock.toml (defaults without it)
    PathRoots known_directories;  // the configuration's directories (node_directories)
    TICAREA TicArea;
    std::uint16_t maxareas = 0;
    std::uint32_t newmsg = 0;
    std::uint16_t area = 0;  // area last chosen from the list
    std::uint16_t acur = 0;  // first area of the list's page
    std::time_t curtime = 0;
    std::tm stm{};

  private:
    Status fail(std::string_view message);
    Status read_config();
    Status check_without_bbs();
    Status find_newmsg();

    void show_image(Console& con, int k);
    void disp_hatch(Console& con);
    void clr25(Console& con);
    void txt25(Console& con, std::string_view text);
    void form_loop(Console& con);
    void quit(Console& con);

    void edit_file(Console& con);
    void edit_desc(Console& con);
    void edit_replace(Console& con);

    void edit_area(Console& con);
    void pick_area(Console& con);
    void get_area(Console& con);
    void disp_areas(Console& con, int func);
    bool read_area(std::uint16_t index);

    void tic_send(Console& con);

    DosFs& fs_;
    Clock& clock_;
    Random& random_;
    std::ostream& out_;
    std::string data_directory_;
    File areas_;
    std::optional<ScreenImages> scrndata_;
    std::ostream* log_ = nullptr;
};

}  // namespace marl
