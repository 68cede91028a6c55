#include "tests/processor/node_tree.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/crc32.h"
#include "shared/records/host_records.h"

extern char** environ;

namespace marl::e2e {
namespace fs = std::filesystem;

namespace {

void set_node(NodeTable& nodes, int slot, NetRecord to, const char* password) {
    nodes[slot].to = to;
    nodes[slot].from = {2, 250, 999, 0};
    nodes[slot].password.set(password);
}

std::vector<std::string> child_environment(const fs::path& root) {
    std::vector<std::string> env = {"IVR=C:\\IVR", "MARL_DRIVES=C=" + root.string(), "NO_COLOR=1",
                                    "TZ=UTC"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

pid_t spawn(const fs::path& root, const std::vector<std::string>& args, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    const std::string cwd = (root / "CFG").string();
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argv_s = {MARLOCK_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = child_environment(root);
    std::vector<char*> envp;
    for (std::string& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, MARLOCK_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
    return pid;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

NodeTree::NodeTree() {
    // A short root: the netmail subjects carry host paths of the tree and have 71 characters.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("mle" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root_);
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
    TICAREA nodir = test;
    nodir.name.set("NODIR");
    nodir.move.set("C:\\MISSING\\");
    areas = {test, nodir};
    write_config();
}

NodeTree::~NodeTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void NodeTree::write_config() {
    SystemClock clock;
    DosFs dosfs(cfg().string(), DriveMap{}, clock);
    ASSERT_TRUE(write_dir_tic(dosfs, kDirFile, dir).is_ok());
    ASSERT_TRUE(write_nodes_tic(dosfs, kNodesFile, nodes).is_ok());
    ASSERT_TRUE(write_areas_tic(dosfs, kAreasFile, areas).is_ok());
}

void NodeTree::write(const fs::path& p, const std::string& bytes) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string NodeTree::read(const fs::path& p) const { return slurp(p); }

std::vector<std::string> NodeTree::names(const fs::path& d) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

RunResult NodeTree::run(const std::vector<std::string>& args) const {
    const fs::path out_path = root_ / "stdout.txt";
    const fs::path err_path = root_ / "stderr.txt";
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn(root_, args, out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    static const std::regex stamp(
        R"(Processed on [A-Z][a-z]{2}\. [A-Z][a-z]{2}\. \d{2} \d{4} at \d{2}:\d{2}:\d{2})");
    r.out = std::regex_replace(slurp(out_path), stamp, "Processed on <time>");
    r.err = slurp(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

pid_t NodeTree::start(int& stdout_read_end) const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn(root_, {}, fds[1], devnull);
    ::close(fds[1]);
    ::close(devnull);
    stdout_read_end = fds[0];
    return pid;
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

std::string crc_hex(const std::string& bytes) {
    const std::uint32_t crc =
        crc32_update(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace marl::e2e
