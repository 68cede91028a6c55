/*
 * Turns the argument list into one CommandLine value in a single pass from left to right, and
 * supplies the usage and version texts. Each argument is either line text or an option; an option
 * that takes a value gets it from its own "=" part or moves the loop index past the next argument.
 * Help, version and the first error return at once, so what follows them is not looked at. The
 * check for options that exclude each other runs after the loop. Nothing is printed here: the
 * outcome goes back to the caller in action and error.
 */
#include "processor/command_line.h"

#include <algorithm>
#include <array>

#include "shared/dos/wildcard.h"

#include "shared/version.h"

namespace marl {
namespace {

// The size is written out, so a new code needs a new count: too small does not compile, and too
// large leaves empty entries that would match an empty code. usage_text lists the codes by hand
// and has to be kept in step.
constexpr std::array<std::string_view, 11> kRejectionCodes = {
    "BAR", "BDR", "BDP", "BND", "BRC", "BPW", "BDE", "BCR", "BSZ", "BRD", "BTO"};

// Stops at the first character that is no digit, and a minus is one of those: "-3" gives 0,
// "12abc" gives 12.
std::int16_t line_number(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // Holding the value at every step, not once at the end, keeps the int from overflowing
        // however long the text is: the largest product is 32767 * 10 + 9 = 327679. The cast below
        // therefore loses nothing.
        value = std::min(value * 10 + (c - '0'), 32767);
    }
    return static_cast<std::int16_t>(value);
}

bool is_option(std::string_view arg) {
    // A lone "-" is too short to be an option and counts as line text, which reads as 0.
    return arg.size() >= 2 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Starts from a fresh CommandLine, so values read before the mistake are dropped with it.
CommandLine error(std::string message) {
    CommandLine cl;
    cl.action = CommandLine::Action::Error;
    cl.error = std::move(message);
    return cl;
}

}  // namespace

bool is_rejection_code(std::string_view code) {
    return std::any_of(kRejectionCodes.begin(), kRejectionCodes.end(),
                       [&](std::string_view known) { return iequals(known, code); });
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    // A flag of its own, because the line value cannot tell: an explicit "1" equals the default.
    bool have_line = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!is_option(arg)) {
            if (!have_line) cl.line = line_number(arg);
            have_line = true;  // later ones are ignored, as they always were
            continue;
        }
        // "--opt=value" or "--opt value".
        std::string name = arg;
        std::optional<std::string> inline_value;
        // Only names with two minuses are split, so "-c=dir" stays whole and ends as an unknown
        // option. The first "=" counts: "--config=a=b" gives "a=b".
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        // Captures i by reference: taking the next argument moves the loop on, so a directory or
        // file name is not read again as the line number. An empty value is a failure, and
        // "--log=" does not reach for the next argument instead.
        auto value = [&](std::string& into) -> bool {
            if (inline_value) {
                into = *inline_value;
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                return false;
            }
            return !into.empty();
        };
        // Returns before the check at the end, so "--dry-run --retoss --help" is a request for
        // help and no error.
        if (name == "--help" || name == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (name == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (name == "-c" || name == "--config") {
            if (!value(cl.config_dir)) return error(name + " needs a directory");
        } else if (name == "--log") {
            if (!value(cl.log_file)) return error(name + " needs a file");
        } else if (name == "--dry-run" && !inline_value) {
            // "--dry-run=yes" fails the condition above, matches no later branch and is reported
            // as an unknown option.
            cl.dry_run = true;
        } else if (name == "--retoss") {
            // Both lists are new for each --retoss, so a second one replaces the codes of the
            // first.
            std::vector<std::string> codes;
            std::vector<std::string> given;
            if (inline_value) {
                // --retoss=BDE,BAR
                std::string_view rest = *inline_value;
                while (!rest.empty()) {
                    // "BCR,bpw" gives "BCR" and leaves "bpw"; with no comma left, substr takes the
                    // remainder and the loop ends. A trailing comma adds nothing, but "BDE,,BAR"
                    // yields an empty code, which is refused below.
                    const std::size_t comma = rest.find(',');
                    given.emplace_back(rest.substr(0, comma));
                    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
                }
            } else {
                // The codes that follow, up to the next option or a non-code (the line number).
                while (i + 1 < args.size() && !is_option(args[i + 1]) &&
                       is_rejection_code(args[i + 1])) {
                    given.push_back(args[++i]);
                }
            }
            for (const std::string& code : given) {
                // Can fail only for the "=" form: the separate arguments were recognised before
                // they were taken.
                if (!is_rejection_code(code)) return error("--retoss: unknown code '" + code + "'");
                const std::string u = upper(code);
                if (std::find(codes.begin(), codes.end(), u) == codes.end()) codes.push_back(u);
            }
            if (codes.empty()) codes.push_back("BDE");
            cl.retoss = std::move(codes);
        } else {
            return error("unknown option '" + arg + "'");
        }
    }
    // Checked after the loop so that the order of the two options makes no difference.
    if (cl.dry_run && cl.retoss) return error("--dry-run and --retoss cannot be combined");
    return cl;
}

std::string_view usage_text() {
    return "Usage: marlock [options] [line]\n"
           "\n"
           "Processes every inbound TIC of the node, working in the configuration directory\n"
           "(AREAS.TIC, NODES.TIC, DIR.TIC, marlock.toml, DUPES, HOLD, TIC_IN.USE).\n"
           "\n"
           "  line               line number selecting the host configuration CONFIG.<line>\n"
           "                     (default 1; found in the directory named by IVR, then in the\n"
           "                     configuration directory)\n"
           "  -c, --config DIR   the configuration directory (default: the working directory);\n"
           "                     relative paths in the configuration are taken from it\n"
           "  --log FILE         append the processing log to FILE instead of standard output\n"
           "                     (one write per line, so runs sharing the file never mix lines)\n"
           "  --dry-run          check every inbound TIC and print its verdict: the refusal\n"
           "                     code and its lines, or where the file would be stored and which\n"
           "                     nodes would receive it; nothing is renamed, moved or written\n"
           "  --retoss [CODE...] before the scan, give refused TICs with these codes (default\n"
           "                     BDE; also BAR BDR BDP BND BRC BPW BCR BSZ BRD BTO) their\n"
           "                     .TIC name back, never over an existing name, and process\n"
           "                     them again\n"
           "  --help             print this text and exit\n"
           "  --version          print the version and exit\n"
           "\n"
           "Environment: IVR (host configuration directory), MARL_DRIVES (drive letters,\n"
           "e.g. 'C=/srv/bbs;D=/mnt/d'), NO_COLOR (no colours on the console).\n"
           "The processing log goes to standard output (or --log FILE), the console headings\n"
           "to standard error. Lines the log adds to the TIC echo begin with two spaces and\n"
           "Stored, Listed, Sent, Deferred or Summary.\n"
           "\n"
           "Exit status:\n"
           "  0  a completed run (refused TICs included), or another run holds TIC_IN.USE;\n"
           "     --dry-run: every TIC would be accepted\n"
           "  1  a fatal failure ended the run (said on the log), or a wrong command line\n"
           "  2  a fault deferred work to the next run (a write that failed, said on the log:\n"
           "     its TIC stays claimed; or a TIC that cannot be read); a TIC waiting for its\n"
           "     file (bde_grace_hours) leaves the status 0\n"
           "  3  --dry-run: some TIC would be refused\n";
}

std::string_view version_text() {
    // Static because the caller gets only a view: a plain local string would be gone on return.
    static const std::string text = version_line("marlock") + "\n";
    return text;
}

}  // namespace marl
