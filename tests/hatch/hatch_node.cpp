/*
 * Builds a node's directory tree from in-memory records and offers two ways to hatch a file in it:
 * run() starts the program as a child process, form_hatch() drives a Marlpost object here with
 * scripted keys. The constructor fills dir, nodes and areas and ends with reset(), which encodes
 * them to disk; a later change to those members or to files takes effect only after another
 * reset(). snapshot() turns the resulting tree into a map. with_tic_names_numbered() then evens
 * out the random names, and differences() compares two such maps.
 */
#include "tests/hatch/hatch_node.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "hatch/marlpost.h"
#include "shared/console/input_event.h"
#include "shared/console/scripted_backend.h"
#include "shared/dos/clock.h"
#include "shared/records/config_files.h"
#include "tests/support/test_files.h"

namespace marl::e2e {

namespace fsys = std::filesystem;

namespace {

// Five hours west of UTC, -18000 seconds. It has to agree with the TZ=EST5 that run() sets, where
// POSIX counts hours west as positive, or the form and the program would work in different local
// times.
constexpr long kEst = -5 * 3600;

void set_node(NodeTable& nodes, int slot, NetRecord to, NetRecord from, const char* password) {
    nodes[static_cast<std::size_t>(slot)].to = to;
    nodes[static_cast<std::size_t>(slot)].from = from;
    nodes[static_cast<std::size_t>(slot)].password.set(password);
}

struct Link {
    int slot;
    bool send, crash, hold, direct;
};

// Builds one area record. Receive is set to the opposite of send, so a linked slot has exactly one
// of the two; slots without a Link are not touched.
TICAREA area(const char* tag, std::initializer_list<Link> links) {
    TICAREA a;
    a.name.set(tag);
    a.move.set("F\\");
    for (const Link& l : links) {
        a.nodes.set(l.slot, true);
        a.receive.set(l.slot, !l.send);
        a.send.set(l.slot, l.send);
        a.crash.set(l.slot, l.crash);
        a.hold.set(l.slot, l.hold);
        a.direct.set(l.slot, l.direct);
    }
    return a;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The search resumes behind the inserted text, so a replacement that contains the searched string
// is not replaced again. The searched string must not be empty, since that would match at every
// position.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

HatchNode::HatchNode() {
    // The tree is read by another uid in some runs.
    fsys::permissions(root(), fsys::perms::owner_all | fsys::perms::group_read |
                                  fsys::perms::group_exec | fsys::perms::others_read |
                                  fsys::perms::others_exec);
    dir.mail.set("M\\");
    dir.file.set("IN\\");
    const NetRecord own{2, 250, 999, 0};
    set_node(nodes, 0, {2, 250, 101, 0}, own, "PW0");
    set_node(nodes, 1, {2, 250, 102, 0}, own, "PW1");
    set_node(nodes, 2, {2, 250, 103, 0}, own, "PW2");
    set_node(nodes, 3, {2, 250, 104, 0}, own, "");
    set_node(nodes, 4, {2, 250, 101, 3}, own, "PW4");
    set_node(nodes, 5, {1, 100, 7, 0}, {1, 100, 5, 0}, "PW5");
    set_node(nodes, 6, {2, 250, 105, 0}, own, "PW6");
    // Each link reads slot, send, crash, hold, direct: {1, true, false, true, false} is slot 1
    // with send and hold.
    areas = {
        area("MIXED", {{0, true, true, false, true}, {1, true, false, true, false},
                       {2, false, false, false, false}, {3, true, false, false, false},
                       {6, true, false, false, true}}),
        area("POINT", {{4, true, false, false, false}, {3, true, false, true, false}}),
        area("ZONE", {{5, true, false, false, false}, {0, true, false, false, false}}),
        area("EMPTY", {{2, false, false, false, false}}),
    };
    reset();
}

void HatchNode::reset() {
    // Only the entries go, not the root itself, which therefore keeps the permissions set by the
    // constructor.
    for (const auto& entry : fsys::directory_iterator(root())) fsys::remove_all(entry.path());
    for (const char* d : {"DUPES", "HOLD", "M", "F"}) fsys::create_directories(root() / d);
    write("DIR.TIC", as_text(encode_dir_tic(dir)));
    write("NODES.TIC", as_text(encode_nodes_tic(nodes)));
    write("AREAS.TIC", as_text(encode_areas_tic(areas)));
    write("M/41.MSG", "an older message");
    // Written last, so an entry here replaces a file of the same path laid out above.
    for (const auto& [path, bytes] : files) write(path, bytes);
}

void HatchNode::write(const fsys::path& relative, const std::string& bytes) const {
    // For a bare file name the parent path is empty and this is the root itself; for a nested one
    // the missing directories are made first.
    fsys::create_directories((root() / relative).parent_path());
    test::write_file(root() / relative, bytes);
}

std::string HatchNode::read(const fsys::path& relative) const {
    return test::read_file(root() / relative);
}

Snapshot HatchNode::snapshot() const {
    Snapshot snap;
    for (const auto& entry : fsys::recursive_directory_iterator(root())) {
        // Keys are relative to the root, so snapshots of trees under different roots can be
        // compared.
        const std::string relative = fsys::relative(entry.path(), root()).string();
        snap[relative] = entry.is_directory() ? "<dir>" : test::read_file(entry.path());
    }
    return snap;
}

test::ProgramRun HatchNode::run(const std::vector<std::string>& args, fsys::path cwd,
                                bool as_nobody) const {
    test::Program program;
    program.binary = MARLPOST_BINARY;
    program.args = args;
    if (as_nobody) {
        // setpriv changes the ids and then executes marlpost in its place, so the exit status is
        // still marlpost's. Switching to another uid needs a privileged caller, and --clear-groups
        // drops the supplementary groups that would otherwise be inherited.
        program.binary = "/usr/bin/setpriv";
        program.args = {"--reuid=65534", "--regid=65534", "--clear-groups", MARLPOST_BINARY};
        program.args.insert(program.args.end(), args.begin(), args.end());
    }
    program.cwd = cwd.empty() ? root() : cwd;
    program.env = {"PATH=/usr/bin:/bin", "TZ=EST5"};
    program.stdin_file = "/dev/null";
    return test::run_program(program);
}

std::string HatchNode::form_hatch(std::time_t curtime, const std::string& tag,
                                  const std::string& name, const std::string& desc,
                                  const std::string& replaces) const {
    FixedClock clock(curtime, kEst, "EST");
    DosFs fs(root().string(), DriveMap{}, clock);
    // The seed is fixed, but the names drawn need not match those of a program run, so comparisons
    // go through with_tic_names_numbered().
    DosRandom random(1);
    std::ostringstream out, log;
    Marlpost post(fs, clock, random, out, fsys::path(MARL_HATSCRN_PATH).parent_path().string());
    post.set_log(log);
    Desqview dv;
    if (!post.start(dv)) throw std::runtime_error("marlpost did not start: " + out.str());
    ScriptedBackend b;
    b.ext(scan::kF1).type(tag).key(kKeyEnter);
    // End moves behind the directory already in the field, so that the name is added to it.
    b.ext(scan::kF3).push(Key::ext(scan::kEnd)).type(name).key(kKeyEnter);
    b.ext(scan::kF4).type(desc).key(kKeyEnter);
    b.ext(scan::kF5).type(replaces).key(kKeyEnter);
    b.ext(scan::kF6).ext(scan::kF7);
    Console con(b, dv);
    post.run(con);
    return log.str();
}

// The first pass finds missing and changed paths, the second those only in actual. Expected {A:1,
// B:2} against actual {A:3, C:4} gives "differs: A", "missing: B", "extra: C".
std::string differences(const Snapshot& expected, const Snapshot& actual) {
    std::string out;
    for (const auto& [path, bytes] : expected) {
        const auto it = actual.find(path);
        if (it == actual.end()) out += "missing: " + path + "\n";
        else if (it->second != bytes) out += "differs: " + path + "\n";
    }
    for (const auto& [path, bytes] : actual) {
        if (expected.count(path) == 0) out += "extra: " + path + "\n";
    }
    return out;
}

std::time_t path_time(const std::string& tic) {
    // The leading line break keeps "Path" from matching inside another line. The first match
    // counts: "\r\nPath 2:250/999 86400 " yields 86400.
    static const std::regex path_line("\r\nPath [^ ]+ ([0-9]+) ");
    std::smatch m;
    if (!std::regex_search(tic, m, path_line)) throw std::runtime_error("no Path line in " + tic);
    return static_cast<std::time_t>(std::stoll(m[1].str()));
}

Snapshot with_tic_names_numbered(const Snapshot& snapshot, const std::string& sent_lines) {
    static const std::regex sent("^Sent [^ ]+ (VQ[0-9]{6}\\.TIC) ");
    std::vector<std::pair<std::string, std::string>> names;
    std::istringstream lines(sent_lines);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Lines that do not match use up no number. Names VQ000123.TIC and VQ000045.TIC, in that
        // order, become TIC1 and TIC2.
        if (std::regex_search(line, m, sent))
            names.emplace_back(m[1].str(), "TIC" + std::to_string(names.size() + 1));
    }
    Snapshot out;
    for (const auto& [stored_path, stored_bytes] : snapshot) {
        std::string path = stored_path, bytes = stored_bytes;
        // A TIC name can occur both as a file name and inside other files, so both are rewritten.
        // The new names contain no "VQ", so a later pair cannot alter an earlier replacement.
        for (const auto& [from, to] : names) {
            replace_all(path, from, to);
            replace_all(bytes, from, to);
        }
        out[path] = bytes;
    }
    return out;
}

}  // namespace marl::e2e
