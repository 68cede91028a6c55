// marlcfg: a node's configuration (DIR.TIC, NODES.TIC, AREAS.TIC and, for test nodes, the host
// BBS's files) as a readable TOML document, for scripts, tests and the demo.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/version.h"
#include "tools/marlcfg/config_document.h"
#include "tools/marlcfg/node_configuration.h"
#include "tools/marlcfg/starter_node.h"

namespace {

// Returns the exit status so that a caller can write `return fail(...)`. Status 1 means the work
// failed; usage errors give 2 instead.
int fail(const std::string& message) {
    std::cerr << "marlcfg: " << message << '\n';
    return 1;
}

// Works on the text of the path after prefixing the process's working directory: "x/../node" and
// "node" give the same result, but symbolic links are not resolved.
std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// The document's text: a file, or standard input for "-".
marl::Result<std::string> read_document(marl::DosFs& fs, const std::string& file) {
    if (file == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    // `fs` has the node directory as its working directory, so a relative FILE is made absolute
    // first; it then means a file beside the user's shell, not one inside the node.
    auto opened = fs.open(absolute(file), marl::OpenMode::Read);
    if (!opened) return opened.status();
    std::string text;
    std::uint8_t buffer[65536];
    // A read may return less than the buffer holds, so only a count of 0 ends the loop. An error
    // midway drops the text gathered so far, so a truncated document never reaches the parser.
    for (;;) {
        auto got = opened->read(buffer);
        if (!got) return got.status();
        if (*got == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return text;
}

// nullopt when the command line asks for work; else the exit status: 0 after --help or
// --version (printed on standard output), 2 after a usage error (said on standard error), as
// for any command-line tool. No argument at all is a usage error that shows the usage.
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
    // Tested before parsing, because the missing verb would otherwise surface as a ParseError and
    // get the short hint instead of the full usage.
    if (argc < 2) {
        std::cerr << app.help();
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // Success derives from ParseError, so its handler has to come first; the other one would
        // turn --help and --version into usage errors with status 2. exit() prints the requested
        // text and returns 0.
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        std::cerr << "marlcfg: " << error.what() << "\nTry 'marlcfg --help'.\n";
        return 2;
    }
    return std::nullopt;
}

// The node directory of a verb: its DIR argument, else -c/--config, else the working directory.
// Both may be given only when they name the same directory.
std::optional<std::string> node_directory(const std::string& positional, const std::string& option) {
    if (positional.empty()) return option.empty() ? "." : option;
    // Compared in absolute form, so "node" and "./node" agree. The nullopt is the conflict, which
    // main reports as a usage error; when both agree the positional spelling is returned.
    if (!option.empty() && absolute(option) != absolute(positional)) return std::nullopt;
    return positional;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"marlcfg: import and export a node's configuration (DIR.TIC, NODES.TIC, "
                 "AREAS.TIC) as a TOML document",
                 "marlcfg"};
    // Exactly one verb must be given. The end of main relies on this: whatever is neither export
    // nor init is import.
    app.require_subcommand(1);
    // -c is the application's own option, taken before the verb or, through fallthrough (which
    // the verbs below inherit), after it.
    app.fallthrough();
    std::string config_dir;
    app.add_option("-c,--config", config_dir,
                   "Node directory, as the command's DIR (before or after the command)")
        ->option_text("DIR");

    // Shared by the three verbs, each of which binds its own DIR to it. As one verb runs per call,
    // a single variable is enough for node_directory.
    std::string dir_argument;
    std::string export_host;
    CLI::App* export_cmd =
        app.add_subcommand("export", "Print the configuration of DIR as a TOML document");
    export_cmd->add_option("DIR", dir_argument, "Node directory (default: the working directory)");
    export_cmd->add_option("--host", export_host,
                           "Also print the host files of HOSTDIR as the [host] section")
        ->option_text("HOSTDIR");

    std::string import_file;
    std::string import_host;
    bool make_directories = false;
    CLI::App* import_cmd = app.add_subcommand(
        "import", "Write DIR.TIC, NODES.TIC and AREAS.TIC (and DUPES, HOLD) into DIR from a TOML "
                  "document; nothing is written when it has errors");
    import_cmd->add_option("FILE", import_file, "The document ('-' for standard input)")->required();
    import_cmd->add_option("DIR", dir_argument, "Node directory (default: the working directory)");
    import_cmd->add_option("--host", import_host,
                           "Write the [host] section as CONFIG.IVR, CONSTANT.IVR, FILES.IVR and "
                           "FILEPATH.IVR into HOSTDIR and create the file base's AREAn directories")
        ->option_text("HOSTDIR");
    import_cmd->add_flag("--mkdirs", make_directories,
                         "Also create the netmail, inbound and area directories");

    CLI::App* init_cmd = app.add_subcommand(
        "init", "Write a commented starter configuration into DIR for a node without the BBS "
                "that passes its files to binkd; refused when DIR has a configuration already");
    init_cmd->add_option("DIR", dir_argument, "Node directory (default: the working directory)");

    app.set_version_flag("--version", [] { return marl::version_line("marlcfg"); },
                         "Print the version and exit");
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    // Done after the parse, when both strings have their final values: -c may stand before or
    // after the verb.
    const std::optional<std::string> node_dir = node_directory(dir_argument, config_dir);
    if (!node_dir) {
        std::cerr << "marlcfg: DIR (" << dir_argument << ") and -c (" << config_dir
                  << ") name two directories\nTry 'marlcfg --help'.\n";
        return 2;
    }

    const marl::ProcessEnvironment environment;
    // An unset MARL_DRIVES is parsed as an empty string. A malformed one ends every verb here,
    // before a directory is created or a file opened.
    auto drives = marl::DriveMap::parse(environment.get("MARL_DRIVES").value_or(""));
    if (!drives) return fail(drives.status().message());
    marl::SystemClock clock;

    if (*export_cmd) {
        marl::DosFs fs(absolute(*node_dir), *drives, clock);
        std::optional<std::string> host;
        // Left empty without --host, which makes read_configuration skip the host files. A
        // relative HOSTDIR is resolved here against the process's working directory, since `fs`
        // would take it from the node directory.
        if (!export_host.empty()) host = absolute(export_host);
        auto config = marl::cfg::read_configuration(fs, host);
        if (!config) return fail(config.status().message());
        std::cout << marl::cfg::format_config_document(*config);
        // Output is buffered, so a full disk or closed pipe may show only at the flush. Testing
        // the stream after it lets a script see a cut-off export as status 1.
        std::cout.flush();
        return std::cout ? 0 : fail("cannot write to standard output");
    }

    if (*init_cmd) {
        const std::string dir = absolute(*node_dir);
        std::error_code made;
        // A directory that exists already is no error here, so init also works in a prepared one;
        // whether it holds a configuration is left to init_configuration.
        std::filesystem::create_directories(dir, made);
        if (made) return fail("cannot create directory " + dir + ": " + made.message());
        marl::DosFs fs(dir, *drives, clock);
        if (marl::Status done = marl::cfg::init_configuration(fs); !done) {
            return fail(done.message());
        }
        const std::string document = dir + "/" + std::string(marl::cfg::kStarterDocumentName);
        // The printed command uses absolute paths, so it can be run from another directory.
        std::cout << "A starter configuration is in " << dir << ". Edit " << document
                  << " and " << dir << "/marlock.toml, then:\n  marlcfg -c " << dir << " import "
                  << document << " --mkdirs\n";
        return 0;
    }

    // Only import is left at this point.
    marl::DosFs fs(absolute(*node_dir), *drives, clock);
    auto text = read_document(fs, import_file);
    if (!text) return fail("cannot read " + import_file + ": " + text.status().message());
    // The name given on the command line becomes the source in the problem lines, as in
    // "in.toml:4: [dirs]: ...".
    auto config = marl::cfg::parse_config_document(*text, import_file);
    if (!config) {
        // Printed without the "marlcfg: " prefix, since there may be several lines and each
        // already starts with its source and line number. Parsing is finished before
        // import_configuration is called, so a faulty document leaves the node as it was.
        std::cerr << config.status().message() << '\n';
        return fail("nothing written: the document has errors");
    }
    marl::cfg::ImportOptions options;
    if (!import_host.empty()) options.host_dir = absolute(import_host);
    options.make_directories = make_directories;
    if (marl::Status done = marl::cfg::import_configuration(fs, *config, options); !done) {
        return fail(done.message());
    }
    return 0;
}
