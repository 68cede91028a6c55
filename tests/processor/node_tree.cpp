/*
 * Builds a throwaway node on disk, runs the marlock binary in it and hands back output that tests
 * can compare word for word. The constructor makes the directories and the host configuration,
 * fills dir, nodes and areas, and has write_config put these three on disk. A test that changes
 * them later must call write_config again before its run, since marlock sees only the files. Both
 * run and start take their arguments and environment from program; run goes on through
 * run_program, which masks the times, while start leaves the child running and its output raw.
 */
#include "tests/processor/node_tree.h"

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/host_records.h"
#include "tests/support/test_files.h"

namespace marl::e2e {
namespace fs = std::filesystem;

namespace {

// Every slot has the same from address, 2:250/999; an empty password stands for a node without
// one.
void set_node(NodeTable& nodes, int slot, NetRecord to, const char* password) {
    nodes[slot].to = to;
    nodes[slot].from = {2, 250, 999, 0};
    nodes[slot].password.set(password);
}

}  // namespace

NodeTree::NodeTree() {
    // C:\MISSING is left out on purpose: the area NODIR points there and needs a directory that
    // does not exist.
    for (const char* d : {"CFG/DUPES", "CFG/HOLD", "IVR", "IN", "MAIL", "FILES/AREA1"}) {
        fs::create_directories(root_ / d);
    }
    ConfigRecord config;
    config.FilePath = "C:\\FILES\\";
    config.FastIndexPath = "C:\\FILES\\";
    const auto bytes = config.encode();
    write(root_ / "IVR" / "CONFIG.IVR", std::string(bytes.begin(), bytes.end()));

    dir.mail.set("C:\\MAIL\\");
    dir.file.set("C:\\IN\\");
    set_node(nodes, 0, {2, 250, 101, 0}, "SECRET");
    set_node(nodes, 1, {2, 250, 102, 0}, "SECRET");
    set_node(nodes, 2, {2, 250, 103, 0}, "");
    set_node(nodes, 3, {2, 250, 104, 0}, "");
    TICAREA test;
    test.name.set("TESTAREA");
    test.move.set("C:\\FILES\\AREA1\\");
    test.ivr.set("NONE");
    for (int k : {0, 1, 3}) test.nodes.set(k, true);
    for (int k : {0, 3}) test.receive.set(k, true);
    for (int k : {0, 1}) test.send.set(k, true);
    // Copied only after the links and flags are set, so NODIR has the same nodes as TESTAREA and
    // differs in name and directory alone.
    TICAREA nodir = test;
    nodir.name.set("NODIR");
    nodir.move.set("C:\\MISSING\\");
    areas = {test, nodir};
    write_config();
}

NodeTree::~NodeTree() = default;

// The ASSERT macros need a function that returns void, so they could not stand in the constructor
// itself. A failure skips the writes after it, but the caller goes on.
void NodeTree::write_config() {
    SystemClock clock;
    DosFs dosfs(cfg().string(), DriveMap{}, clock);
    ASSERT_TRUE(write_dir_tic(dosfs, kDirFile, dir).is_ok());
    ASSERT_TRUE(write_nodes_tic(dosfs, kNodesFile, nodes).is_ok());
    ASSERT_TRUE(write_areas_tic(dosfs, kAreasFile, areas).is_ok());
}

void NodeTree::write(const fs::path& p, const std::string& bytes) const {
    fs::create_directories(p.parent_path());
    test::write_file(p, bytes);
}

void NodeTree::announce(const std::string& tic_name, const std::string& file,
                        const std::string& payload, const std::string& area, bool with_file) const {
    // The CRC comes from the payload even when the file is not written, so a test can deliver the
    // same bytes later and have them match. The password is in lower case although slot 0 holds
    // SECRET: an accepted TIC also shows that case does not matter.
    write(in() / tic_name, tic({"Area " + area, "File " + file, "Desc About " + file,
                                "From 2:250/101", "CRC " + crc_hex(payload), "Pw secret",
                                "Seenby 2:250/101"}));
    if (with_file) write(in() / file, payload);
}

std::string NodeTree::read(const fs::path& p) const { return test::read_file(p); }

std::vector<std::string> NodeTree::names(const fs::path& d) const {
    return test::names_in(d, test::Listing::AllEntries);
}

test::Program NodeTree::program(const std::vector<std::string>& args) const {
    test::Program program;
    program.binary = MARLOCK_BINARY;
    program.args = args;
    program.cwd = cfg();
    program.env = {"IVR=C:\\IVR", "MARL_DRIVES=C=" + root().string(), "NO_COLOR=1", "TZ=UTC"};
    // PATH is passed on only when set, because a std::string cannot be made from a null pointer.
    if (const char* path = std::getenv("PATH")) program.env.push_back(std::string("PATH=") + path);
    return program;
}

RunResult NodeTree::run(const std::vector<std::string>& args) const { return run_program(program(args)); }

RunResult NodeTree::run_program(const test::Program& program) const {
    RunResult r = test::run_program(program);
    // A stamp of any other shape stays as it is, so a changed date format shows up as a failed
    // comparison.
    static const std::regex stamp(
        R"(Processed on [A-Z][a-z]{2}\. [A-Z][a-z]{2}\. \d{2} \d{4} at \d{2}:\d{2}:\d{2})");
    r.out = std::regex_replace(r.out, stamp, "Processed on <time>");
    // The greedy group runs to the last comma before the seconds, so "0 sent, 1 deferred, 0.42
    // seconds" keeps its counts and ends in "<s> seconds".
    static const std::regex seconds(R"((  Summary: .*, )\d+\.\d\d seconds)");
    r.out = std::regex_replace(r.out, seconds, "$1<s> seconds");
    return r;
}

std::string summary(const std::string& counts) { return "  Summary: " + counts + ", <s> seconds\n"; }

std::string refusal_summary(const std::string& code) {
    return summary("0 accepted, 1 refused (" + code + " 1), 0 sent, 0 deferred");
}

pid_t NodeTree::start(int& stdout_read_end, const std::vector<std::string>& args) const {
    const test::StartedProgram started = test::start_program(program(args));
    stdout_read_end = started.stdout_fd;
    return started.pid;
}

std::string banner() {
    return "\r\n\xE2\x96\xA0 Marlock: Tick Processor v2.03\r\n"
           "\xE2\x96\xA0 Native Linux edition, run unattended\r\n"
           "\xE2\x96\xA0 An Ivora Utility\r\n";
}

std::string tic(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace marl::e2e
