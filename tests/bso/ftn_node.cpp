/*
 * Builds one node's directory tree and configuration on disk, then runs marlock inside it. The
 * constructor makes the directories and CONFIG.IVR, while link() only changes the node table and
 * area held in memory. write_config() saves those two, so links added after it stay unseen by
 * marlock() until it is called again. DOS paths in the written records stay plain text here;
 * environment() supplies the drive map that ties C: to this node's root.
 */
#include "tests/bso/ftn_node.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/host_records.h"
#include "tests/support/test_files.h"

namespace marl::bso_e2e {

namespace fs = std::filesystem;

FtnNode::FtnNode(fs::path root, std::string address)
    : root_(std::move(root)), address_(std::move(address)) {
    for (const char* d : {"CFG/DUPES", "CFG/HOLD", "IVR", "IN", "MAIL", "FILES/AREA1", "tmp"})
        fs::create_directories(root_ / d);
    ConfigRecord config;
    config.FilePath = "C:\\FILES\\";
    config.FastIndexPath = "C:\\FILES\\";
    const auto bytes = config.encode();
    test::write_file(root_ / "IVR" / "CONFIG.IVR", std::span<const std::uint8_t>(bytes));
    area_.name.set("TESTAREA");
    area_.move.set("C:\\FILES\\AREA1\\");
    area_.ivr.set("NONE");
}

// The slot number joins the two records: it indexes the node table and selects the area's flag for
// that entry, so it must be a valid table index. Linking a slot again replaces its addresses,
// password and all three flags, including those now false.
void FtnNode::link(int slot, const Link& l) {
    TICNODE& node = nodes_[static_cast<std::size_t>(slot)];
    node.to = l.to;
    node.from = l.from;
    node.password.set(l.password);
    area_.nodes.set(slot, true);
    area_.receive.set(slot, l.receive);
    area_.send.set(slot, l.send);
    area_.hold.set(slot, l.hold);
}

void FtnNode::write_config() const {
    SystemClock clock;
    // Rooted at CFG, so the bare file names passed to the writers below land there.
    DosFs dosfs(cfg().string(), DriveMap{}, clock);
    TICDIR dir;
    dir.mail.set("C:\\MAIL\\");
    dir.file.set("C:\\IN\\");
    // A failed ASSERT returns from this function only; the caller carries on with a partly written
    // configuration.
    ASSERT_TRUE(write_dir_tic(dosfs, kDirFile, dir).is_ok());
    ASSERT_TRUE(write_nodes_tic(dosfs, kNodesFile, nodes_).is_ok());
    ASSERT_TRUE(write_areas_tic(dosfs, kAreasFile, {area_}).is_ok());
    test::write_file(cfg() / "marlock.toml",
                     "[outbound]\nmode = \"bso\"\nbso = \"../outb\"\nzone = 2\n");
    fs::create_directories(root_ / "outb");  // binkd's outbound, which marlock never makes
}

void FtnNode::write_binkd_config(int port, const std::vector<Peer>& peers) const {
    const std::string r = root_.string();
    std::string text = "domain fidonet " + r + "/outb 2\n"
                       "address " + address_ + "@fidonet\n"
                       "sysname \"" + address_ + "\"\nsysop \"test\"\nlocation \"loopback\"\n"
                       "nodeinfo \"TCP,BINKP\"\n"
                       "inbound " + r + "/IN\ninbound-nonsecure " + r + "/tmp/insecure\n"
                       "temp-inbound " + r + "/tmp\n"
                       "bindaddr 127.0.0.1\n"
                       "iport " + std::to_string(port) + "\noport " + std::to_string(port) + "\n"
                       "log " + r + "/binkd.log\nloglevel 4\nconlog 0\n"
                       "pid-file " + r + "/binkd.pid\n";
    for (const Peer& p : peers)
        text += "node " + p.address + "@fidonet 127.0.0.1:" + std::to_string(p.port) + " " +
                p.password + "\n";
    fs::create_directories(root_ / "tmp" / "insecure");
    test::write_file(binkd_config(), text);
}

std::vector<std::string> FtnNode::environment() const {
    std::vector<std::string> env = {"IVR=C:\\IVR", "MARL_DRIVES=C=" + root_.string(), "NO_COLOR=1",
                                    "TZ=UTC"};
    // getenv gives null when PATH is unset, and a string must not be built from that.
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

test::ProgramRun FtnNode::marlock() const {
    test::Program program;
    program.binary = MARLOCK_BINARY;
    // Running in CFG makes the relative ../outb of marlock.toml name this node's own outbound.
    program.cwd = cfg();
    program.env = environment();
    return test::run_program(program);
}

}  // namespace marl::bso_e2e
