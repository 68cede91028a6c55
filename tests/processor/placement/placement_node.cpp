/*
 * Builds a throwaway node in two temporary directories and runs the real marlock binary in it. The
 * constructor makes the directories and fills the areas, nodes and tic_dir tables in memory, where
 * a test may still change them; write_config() puts them on disk, so it has to come after such
 * changes and before a run. receive() then drops a file and its TIC into the inbound, run() or
 * run_wrapped() starts marlock with the two directories mapped as drives, and snapshot() reads
 * both trees for comparison.
 */
#include "tests/processor/placement/placement_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/host_records.h"
#include "tests/support/crc_hex.h"

namespace marl::placement_e2e {

namespace stdfs = std::filesystem;

namespace {

// /dev/shm when it is a writable file system other than /tmp's, so moves to drive D: cross
// file systems; else /tmp.
const char* second_base() {
    struct stat a {}, b {};
    // The && chain matters: the device numbers are compared only after both stat calls have filled
    // their structures.
    const bool other = ::stat("/tmp", &a) == 0 && ::stat("/dev/shm", &b) == 0 &&
                       a.st_dev != b.st_dev && ::access("/dev/shm", W_OK) == 0;
    return other ? "/dev/shm" : "/tmp";
}

NetRecord address(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
    NetRecord r;
    r.Zone = zone;
    r.Net = net;
    r.Node = node;
    return r;
}

}  // namespace

// Members are initialised in the order of the class declaration, so root and second are already
// set from their TempDirs when second_is_other_fs looks at second's parent.
PlacementNode::PlacementNode()
    : second_dir_("pl", second_base()), second_is_other_fs(second.parent_path() == "/dev/shm") {
    // create_directories also makes missing parents: "C/HOLD" brings C, and "V/AREA2" brings V.
    for (const char* d : {"C/HOLD", "C/DUPES", "I", "M", "V/AREA2", "A", "B"}) {
        stdfs::create_directories(root / d);
    }

    tic_dir.mail.set("C:\\M\\");
    tic_dir.file.set("C:\\I\\");

    struct Slot {
        std::uint16_t node;
        const char* password;
        bool receive, send, crash, hold, direct;
    };
    const Slot slots[] = {
        {100, "UPLINK", true, true, false, false, false},
        {101, "CRASHPW", false, true, true, false, true},
        {102, "HOLDPW", false, true, false, true, false},
        {103, "DIRPW", false, true, false, false, true},
        {104, "NOSEND", true, false, false, false, false},
        {105, "SEEN", false, true, false, false, false},
    };
    TICAREA nasa, local;
    nasa.num = 123;
    nasa.fpr = 4;
    nasa.name.set("NASA");
    nasa.move.set("C:\\A\\");
    nasa.ivr.set("NASA pictures");
    local.name.set("LOCAL");
    local.move.set("C:\\B\\");
    local.ivr.set("NONE");
    // The index k ties the tables together: bit k of an area's node sets refers to nodes[k], so a
    // new slot needs both, and the loop's bound has to grow with slots.
    for (int k = 0; k < 6; ++k) {
        const Slot& s = slots[k];
        nodes[k].to = address(2, 250, s.node);
        nodes[k].from = k == 3 ? address(1, 100, 5) : address(2, 250, 999);
        nodes[k].password.set(s.password);
        for (TICAREA* area : {&nasa, &local}) {
            area->nodes.set(k, true);
            area->receive.set(k, s.receive);
            area->send.set(k, s.send);
            area->crash.set(k, s.crash);
            area->hold.set(k, s.hold);
            area->direct.set(k, s.direct);
        }
    }
    // The areas are copied here, so changes to nasa and local must come before this line.
    areas = {nasa, local};
}

PlacementNode::~PlacementNode() = default;

// The three tables are written in turn and the first failure ends the chain; throwing keeps a test
// from running on half a configuration.
void PlacementNode::write_config() const {
    FixedClock clock(0);
    DosFs fs((root / "C").string(), DriveMap{}, clock);
    if (!write_dir_tic(fs, kDirFile, tic_dir) || !write_nodes_tic(fs, kNodesFile, nodes) ||
        !write_areas_tic(fs, kAreasFile, areas)) {
        throw std::runtime_error("cannot write the configuration");
    }
    ConfigRecord config;
    config.FilePath = "C:\\V\\";
    config.FastIndexPath = "C:\\V\\";
    const auto bytes = config.encode();
    // The iterator pair keeps zero bytes of the encoded record, at which a C string would end.
    write_file(root / "C" / "CONFIG.IVR", std::string(bytes.begin(), bytes.end()));
}

// The CRC is computed from data and the password is slot 0's, so the TIC matches its file and its
// sender. Two calls with the default tic_name write the same TIC path; a second file in one
// inbound needs its own name.
void PlacementNode::receive(const std::string& area, const std::string& name,
                            const std::string& data, const std::string& desc, std::time_t mtime,
                            const std::string& tic_name) const {
    const stdfs::path file = root / "I" / name;
    write_file(file, data);
    // Access and modification time, in whole seconds. They are set after the write, which would
    // otherwise stamp the file with the present.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
    std::string tic;
    // The fixed lines are wrapped in std::string because a braced list in a range for needs one
    // element type.
    for (const std::string& line :
         {"Area " + area, std::string("Origin 2:250/100"), std::string("From 2:250/100"),
          "File " + name, "Desc " + desc, "CRC " + test::crc_hex(data),
          std::string("Path 2:250/100 762868800 Sat Mar 05 12:00:00 1994 UTC"),
          std::string("Seenby 2:250/100"), std::string("SEENBY 2:250/105"),
          std::string("Pw UPLINK")}) {
        tic += line + "\r\n";
    }
    write_file(root / "I" / tic_name, tic);
}

std::string strace_path() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

RunResult PlacementNode::run(const std::vector<std::string>& args) const {
    return run_wrapped({}, args);
}

// With wrapper {"strace", "-f"} and args {"5"} the command becomes strace -f, marlock's path, 5;
// with an empty wrapper marlock is started directly.
RunResult PlacementNode::run_wrapped(const std::vector<std::string>& wrapper,
                                     const std::vector<std::string>& args) const {
    test::Program marlock;
    marlock.binary = MARLOCK_BINARY;
    if (!wrapper.empty()) {
        marlock.binary = wrapper.front();
        marlock.args.assign(wrapper.begin() + 1, wrapper.end());
        marlock.args.push_back(MARLOCK_BINARY);
    }
    marlock.args.insert(marlock.args.end(), args.begin(), args.end());
    marlock.cwd = root / "C";
    marlock.env = {"MARL_DRIVES=C=" + root.string() + ";D=" + second.string(), "NO_COLOR=1",
                   "TZ=UTC"};
    // The leak checker of a sanitizer build cannot work under a tracer such as strace.
    if (!wrapper.empty()) marlock.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return test::run_program(marlock);
}

// Keys start with the temporary directory's own name, as in pl-XXXXXX/C/CONFIG.IVR, because they
// are taken relative to its parent. Directories are skipped, so an empty one leaves no trace in
// the map.
std::map<std::string, std::string> PlacementNode::snapshot() const {
    std::map<std::string, std::string> files;
    for (const stdfs::path& base : {root, second}) {
        for (const auto& e : stdfs::recursive_directory_iterator(base)) {
            if (!e.is_regular_file()) continue;
            files[stdfs::relative(e.path(), base.parent_path()).string()] = read_file(e.path());
        }
    }
    return files;
}

std::filesystem::path leave_a_claim(const PlacementNode& node) {
    const std::filesystem::path work = node.dir("C") / "WORK";
    node.write_config();
    // The directory takes the very name the file is to be moved to, and must be there before the
    // run for the move to fail.
    std::filesystem::create_directories(node.dir("A") / "FOO.ZIP" / "in-the-way");
    node.receive("NASA", "FOO.ZIP", "data", "Moon", 762868800);
    EXPECT_EQ(node.run().status, 2);
    EXPECT_EQ(names_in(work), std::vector<std::string>{"00000001.JOB"});
    std::filesystem::remove_all(node.dir("A") / "FOO.ZIP");
    return work;
}

}  // namespace marl::placement_e2e
