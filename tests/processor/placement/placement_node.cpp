#include "tests/processor/placement/placement_node.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_files.h"
#include "shared/records/crc32.h"
#include "shared/records/host_records.h"

extern char** environ;

namespace marl::placement_e2e {

namespace stdfs = std::filesystem;

namespace {

stdfs::path make_temp_dir(const std::string& base) {
    std::string tmpl = base + "/pl-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + base);
    return tmpl;
}

NetRecord address(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
    NetRecord r;
    r.Zone = zone;
    r.Net = net;
    r.Node = node;
    return r;
}

std::string crc_hex(const std::string& bytes) {
    const auto crc = crc32_update(
        0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace

void write_file(const stdfs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const stdfs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir, ec)) {
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

PlacementNode::PlacementNode() {
    root = make_temp_dir("/tmp");
    struct stat a {}, b {};
    second_is_other_fs = ::stat("/tmp", &a) == 0 && ::stat("/dev/shm", &b) == 0 &&
                         a.st_dev != b.st_dev && ::access("/dev/shm", W_OK) == 0;
    second = make_temp_dir(second_is_other_fs ? "/dev/shm" : "/tmp");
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
    areas = {nasa, local};
}

PlacementNode::~PlacementNode() {
    std::error_code ec;
    stdfs::remove_all(root, ec);
    stdfs::remove_all(second, ec);
}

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
    write_file(root / "C" / "CONFIG.IVR", std::string(bytes.begin(), bytes.end()));
}

void PlacementNode::receive(const std::string& area, const std::string& name,
                            const std::string& data, const std::string& desc, std::time_t mtime,
                            const std::string& tic_name) const {
    const stdfs::path file = root / "I" / name;
    write_file(file, data);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
    std::string tic;
    for (const std::string& line :
         {"Area " + area, std::string("Origin 2:250/100"), std::string("From 2:250/100"),
          "File " + name, "Desc " + desc, "CRC " + crc_hex(data),
          std::string("Path 2:250/100 762868800 Sat Mar 05 12:00:00 1994 UTC"),
          std::string("Seenby 2:250/100"), std::string("SEENBY 2:250/105"),
          std::string("Pw UPLINK")}) {
        tic += line + "\r\n";
    }
    write_file(root / "I" / tic_name, tic);
}

RunResult PlacementNode::run() const {
    const std::string out_path = (root / "run.out").string();
    const std::string err_path = (root / "run.err").string();
    const std::string cwd = (root / "C").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::string drives = "MARL_DRIVES=C=" + root.string() + ";D=" + second.string();
    std::vector<std::string> env_texts = {drives, "NO_COLOR=1", "TZ=UTC"};
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = MARLOCK_BINARY;
    char* argv[] = {binary.data(), nullptr};

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + binary);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

std::map<std::string, std::string> PlacementNode::snapshot() const {
    std::map<std::string, std::string> files;
    for (const stdfs::path& base : {root, second}) {
        for (const auto& e : stdfs::recursive_directory_iterator(base)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = stdfs::relative(e.path(), base.parent_path()).string();
            if (rel.ends_with("run.out") || rel.ends_with("run.err")) continue;
            files[rel] = read_file(e.path());
        }
    }
    return files;
}

}  // namespace marl::placement_e2e
