/*
 * Turns marlpost's arguments into one MarlpostCommand and holds the help texts that CLI11 prints.
 * parse_marlpost_command binds the options to local variables, lets CLI11 fill them, then passes
 * the hatch texts through form_from_texts before they reach the command. Help, version and parse
 * errors arrive as CLI11 exceptions and become the Exit action. No file is hatched here: the
 * caller acts on command.action.
 */
#include "hatch/command_line.h"

#include <CLI/CLI.hpp>

#include "shared/version.h"

namespace marl {

namespace {

// Written by hand, as CLI11 builds only the help page from the options; a new option has to be
// added here too.
constexpr std::string_view kUsageLine =
    "usage: marlpost [-c DIR] [hatch --area TAG --file PATH --desc TEXT [--replaces NAME] "
    "[--dry-run] [--force] [--follow]]\n";

constexpr const char* kDescription =
    "marlpost: hatch a file into a TIC area, announcing it to every node linked to the area for\n"
    "sending: one TIC in HOLD and one netmail message per node, and a record in the area's\n"
    "duplicate database (DUPES). It works in the configuration directory (AREAS.TIC, NODES.TIC,\n"
    "DIR.TIC): the working directory, or DIR with -c.\n"
    "Without a subcommand it opens the full-screen form (it needs a terminal and the screen file\n"
    "hatscrn.dat, here or in the installed data directory). Keys: F1 type area, F2 pick area,\n"
    "F3 file, F4 description, F5 replaces, F6 send, F7 quit.";

// These numbers repeat the kExit constants of the header as plain text, so a change to either
// needs the same change in the other.
constexpr const char* kFooter =
    "Environment: MARL_DRIVES maps drive letters in paths to host directories "
    "(\"C=/srv/bbs;D=/mnt/d\").\n"
    "\n"
    "Exit status:\n"
    "  0  hatched to every node linked for sending (the form: it was left with F7)\n"
    "  1  refused, nothing written: unknown area; file missing, unreadable, a directory or a\n"
    "     wildcard; no node linked for sending; already in the area's duplicates (hatch\n"
    "     --force); or a start-up failure (a configuration file, the netmail directory)\n"
    "  2  the command line is wrong\n"
    "  3  some nodes were not sent the file (each named on standard error), or its duplicate\n"
    "     record could not be written; the file is recorded when any node was sent it\n"
    "\n"
    "Example, weekly from cron:\n"
    "  30 4 * * 5  marlpost -c /fido hatch --area NODELIST --file /fido/nl/nodelist.zip "
    "--desc 'Weekly nodelist'";

constexpr const char* kHatchDescription =
    "Without the form: the arguments go through the form's rules (TAG, PATH and NAME are\n"
    "upper-cased; at most 8, 80, 12 and 80 characters; printable ASCII only) and the same TICs,\n"
    "messages and duplicate record are written as F6 would. PATH is found without regard to case,\n"
    "a relative one from the configuration directory. Standard output: one line per node sent to\n"
    "(\"Sent ADDRESS TIC MESSAGE\"), then a summary line. A refusal is one line on standard\n"
    "error, nothing on standard output, and nothing written.\n"
    "Exit status: 0 hatched, 1 refused (nothing written), 2 command-line error, 3 some nodes not\n"
    "sent (see marlpost --help).";

}  // namespace

std::string version_text() { return version_line("marlpost"); }

MarlpostCommand parse_marlpost_command(int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& err) {
    MarlpostCommand command;
    // CLI11 keeps references to the variables bound below and writes to them during parse, so they
    // must live until it returns.
    CLI::App app{kDescription, "marlpost"};
    app.footer(kFooter);
    app.set_version_flag("--version", version_text(), "Print the version and exit");
    std::string config_dir;
    app.add_option("-c,--config", config_dir,
                   "Configuration directory (default: the working directory)")
        ->option_text("DIR");

    std::string area, file, desc, replaces;
    bool dry_run = false, force = false, follow = false;
    CLI::App* hatch = app.add_subcommand("hatch", "Hatch a file from the command line");
    hatch->footer(kHatchDescription);
    hatch->fallthrough();  // -c also after the subcommand
    // required() on the subcommand's options counts only once hatch is given, so a bare marlpost
    // still parses and opens the form.
    hatch->add_option("--area", area, "Tag of the TIC area")->option_text("TAG")->required();
    hatch->add_option("--file", file, "The file to announce")->option_text("PATH")->required();
    hatch->add_option("--desc", desc, "Its description")->option_text("TEXT")->required();
    hatch->add_option("--replaces", replaces, "Name of the file it replaces")->option_text("NAME");
    hatch->add_flag("--dry-run", dry_run, "Print what would be sent and write nothing");
    hatch->add_flag("--force", force, "Hatch even when the area's duplicates hold the file");
    hatch->add_flag("--follow", follow,
                    "Hatch PATH also when it is a symbolic link or another user's file");

    try {
        // Both CallForHelp and CallForVersion derive from ParseError, so their handlers must come
        // first; otherwise --help would be reported as a usage error with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        command.action = MarlpostCommand::Action::Exit;
        // For help and version, exit prints the text on out and returns 0.
        command.exit_status = app.exit(e, out, err);
        return command;
    } catch (const CLI::CallForVersion& e) {
        command.action = MarlpostCommand::Action::Exit;
        command.exit_status = app.exit(e, out, err);
        return command;
    } catch (const CLI::ParseError& e) {
        command.action = MarlpostCommand::Action::Exit;
        // CLI11 has its own exit code for each kind of error; the fixed status keeps to the 2 that
        // --help promises.
        command.exit_status = kExitUsage;
        err << "marlpost: " << e.what() << "\n" << kUsageLine;
        return command;
    }

    // Left unset when no directory came, so the caller can tell the default from a given DIR.
    if (!config_dir.empty()) command.config_dir = config_dir;
    // The star matters: it asks the App whether the subcommand was parsed, while the bare pointer
    // would always be true. Without hatch the action keeps its default, Form.
    if (!*hatch) return command;

    // The texts and their option names go in the same order, with replaces before desc, unlike the
    // declarations above. All are strings, so a swap would compile and put a text in the wrong
    // field.
    Result<HatchForm> fields =
        form_from_texts(area, file, replaces, desc, {"--area", "--file", "--replaces", "--desc"});
    if (!fields) {
        command.action = MarlpostCommand::Action::Exit;
        // A text the form's rules turn down counts as a command-line error, status 2 and not the 1
        // of a refused hatch.
        command.exit_status = kExitUsage;
        err << "marlpost: " << fields.status().message() << "\n";
        return command;
    }
    // Set only once the fields have passed, so a Hatch command always carries accepted fields.
    command.action = MarlpostCommand::Action::Hatch;
    command.fields = std::move(*fields);
    command.rules.refuse_without_sending_node = true;
    // The flag is inverted: without --force this is true and a duplicate is refused. --dry-run
    // leaves it alone, so a dry run without --force still asks for that refusal.
    command.rules.refuse_duplicate = !force;
    command.rules.dry_run = dry_run;
    command.rules.follow = follow;
    return command;
}

}  // namespace marl
