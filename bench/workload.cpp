// Figures of the accepted path, not timed tests.
//
//   marl_workload workload ROOT N A K MIN MAX [INBOUND]
//       A node under ROOT for marlock: N inbound TICs over A areas (each tied to a host file area,
//       one uplink and K downlinks), files of MIN to MAX bytes, each with its right CRC, the
//       configuration written with the project's own writers and the host file base ready.
//       INBOUND, when given, holds the inbound files instead of ROOT/i (another file system for
//       the cross-file-system copy). Run marlock in ROOT/c. Keep ROOT short: the netmail subjects
//       carry host paths and must fit 71 characters.
//   marl_workload crc FILE
//       Plain reading of FILE against the CRC check over it, both from the page cache.
//   marl_workload run ROOT PROGRAM [ARGS...]
//       One run of PROGRAM (marlock, or the floor) in ROOT/c, its standard output in ROOT/run.out:
//       seconds, exit status, peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/random.h"
#include "shared/records/config_files.h"
#include "shared/records/crc32.h"
#include "shared/records/host_records.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock cannot step backwards, so a change of the system time during a run does not
// distort the figure.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pseudo-random file contents (not compressible, cheap to make): xorshift64.
void fill(std::vector<std::uint8_t>& buf, std::uint64_t& state) {
    // The generator state belongs to the caller and must not be zero, since shifts and xors of
    // zero give zero for ever. A tail shorter than 8 bytes would stay as it was; the 1 MiB block
    // passed here has none.
    for (std::size_t i = 0; i + 8 <= buf.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (int b = 0; b < 8; ++b) buf[i + b] = static_cast<std::uint8_t>(state >> (8 * b));
    }
}

// Writes `size` bytes to `path` in 1 MiB blocks and returns their CRC text.
std::string write_payload(const fs::path& path, std::uint64_t size, std::uint64_t& state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    std::uint32_t crc = 0;
    // A size of 0 skips the loop, which leaves an empty file and the text "00000000".
    for (std::uint64_t left = size; left > 0;) {
        // The whole block is filled even for a short last piece, so the state moves on by full
        // blocks: a 100-byte file uses up as much of the sequence as one of 1 MiB.
        fill(block, state);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        // Only the n bytes written enter the CRC, which carries on from the previous block's
        // value.
        crc = marl::crc32_update(crc, {block.data(), n});
        left -= n;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

void write_text(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives 2:250/node, the same zone and net that the TIC text in workload() spells out.
marl::NetRecord address(std::uint16_t node) {
    marl::NetRecord r;
    r.Zone = 2;
    r.Net = 250;
    r.Node = node;
    return r;
}

// Returns 2 for arguments out of range, 1 when the configuration cannot be written, 0 otherwise.
// Node and password here must agree with the From and Pw lines of the TICs made at the end.
int workload(const fs::path& root, long n, int areas_count, int downlinks, std::uint64_t min_size,
             std::uint64_t max_size, const fs::path& inbound) {
    // The uplink takes a node entry of its own, so 126 downlinks fill entries 0 to 126. MIN above
    // MAX would make the unsigned span further down wrap round.
    if (areas_count < 1 || areas_count > 100 || downlinks < 0 || downlinks > 126 ||
        min_size > max_size) {
        std::fprintf(stderr, "marl_workload: 1..100 areas, 0..126 downlinks, MIN <= MAX\n");
        return 2;
    }
    for (const char* d : {"c/HOLD", "c/DUPES", "m", "v/AREA1"}) fs::create_directories(root / d);
    fs::create_directories(inbound);

    marl::ConfigRecord config;
    config.FilePath = root.string() + "/v/";
    config.FastIndexPath = root.string() + "/v/";
    const auto record = config.encode();
    write_text(root / "c" / "CONFIG.IVR", std::string(record.begin(), record.end()));

    marl::TICDIR dir;
    dir.mail.set(root.string() + "/m/");
    dir.file.set(inbound.string() + "/");
    marl::NodeTable nodes{};
    // Entry 0 is the uplink and the downlinks follow, hence the <=: with K = 3 the nodes are
    // 2:250/100 to 2:250/103.
    for (int k = 0; k <= downlinks; ++k) {
        nodes[k].to = address(static_cast<std::uint16_t>(100 + k));
        nodes[k].from = address(999);
        nodes[k].password.set(k == 0 ? "UPLINK" : "DOWN");
    }
    std::vector<marl::TICAREA> areas(static_cast<std::size_t>(areas_count));
    for (int a = 0; a < areas_count; ++a) {
        marl::TICAREA& area = areas[static_cast<std::size_t>(a)];
        // Numbers count from 1 while names and directories count from 0: area 0 is AREA0 in a/0
        // with number 1. The floor keeps the same offset when it appends to FLT00001.BBS for
        // AREA0.
        area.num = static_cast<std::uint16_t>(a + 1);
        area.fpr = static_cast<std::uint16_t>(a + 1);
        area.name.set("AREA" + std::to_string(a));
        const fs::path move = root / "a" / std::to_string(a);
        // The floor opens a/<n> without creating it, so the directory has to exist before a run.
        fs::create_directories(move);
        area.move.set(move.string() + "/");
        area.ivr.set("Bench area " + std::to_string(a));
        for (int k = 0; k <= downlinks; ++k) {
            area.nodes.set(k, true);
            // Files come in from entry 0 alone and go out to the others, so one TIC leads to K
            // outbound ones.
            area.receive.set(k, k == 0);
            area.send.set(k, k != 0);
        }
    }
    marl::SystemClock clock;
    marl::DosFs dosfs((root / "c").string(), marl::DriveMap{}, clock);
    if (!marl::write_dir_tic(dosfs, marl::kDirFile, dir) ||
        !marl::write_nodes_tic(dosfs, marl::kNodesFile, nodes) ||
        !marl::write_areas_tic(dosfs, marl::kAreasFile, areas)) {
        std::fprintf(stderr, "marl_workload: cannot write the configuration\n");
        return 1;
    }

    marl::DosRandom random(12345);
    // A fixed, non-zero start makes the payload sequence repeatable; it runs on from file to file,
    // so their contents differ.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (long i = 0; i < n; ++i) {
        // The + 1 makes MAX itself reachable: MIN 1000 and MAX 1999 give a span of 1000, a
        // remainder of 0 to 999 and sizes from 1000 to 1999.
        const std::uint64_t span = max_size - min_size + 1;
        const std::uint64_t r = static_cast<std::uint64_t>(random.next()) * 32768u +
                                static_cast<std::uint64_t>(random.next());
        const std::uint64_t size = min_size + r % span;
        char name[32];
        std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
        const std::string crc = write_payload(inbound / name, size, state);
        // The TIC is put together after its payload because it carries that file's CRC. The
        // remainder deals files out in turn: with 3 areas, files 0 to 3 go to AREA0, AREA1, AREA2
        // and AREA0.
        const std::string tic = "Area AREA" + std::to_string(i % areas_count) +
                                "\r\nOrigin 2:250/100\r\nFrom 2:250/100\r\nFile " + name +
                                "\r\nDesc Benchmark file " + std::to_string(i) + "\r\nCRC " + crc +
                                "\r\nPath 2:250/100 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\n"
                                "Seenby 2:250/100\r\nPw UPLINK\r\n";
        char tic_name[32];
        std::snprintf(tic_name, sizeof tic_name, "T%07ld.TIC", i);
        write_text(inbound / tic_name, tic);
    }
    return 0;
}

int crc_figure(const fs::path& file) {
    // A file that cannot be opened counts as 0 bytes here; the open through DosFs in the loop has
    // its own check and message.
    auto plain = [&]() -> std::uint64_t {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        std::vector<std::uint8_t> buf(std::size_t{1} << 20);
        std::uint64_t total = 0;
        for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::uint64_t>(got);
        ::close(fd);
        return total;
    };
    marl::SystemClock clock;
    marl::DosFs dosfs(fs::current_path().string(), marl::DriveMap{}, clock);
    (void)plain();  // into the page cache
    // Both start far above a real time, so the first round replaces them.
    double best_read = 1e9, best_crc = 1e9;
    std::uint64_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        bytes = plain();
        // The shortest of three rounds is kept, because other load on the machine can only
        // lengthen a round.
        best_read = std::min(best_read, seconds_since(start));
        auto file_handle = dosfs.open(fs::absolute(file).string(), marl::OpenMode::Read);
        if (!file_handle) {
            std::fprintf(stderr, "marl_workload: %s\n", file_handle.status().message().c_str());
            return 1;
        }
        // The clock restarts after the open, so only the check is timed. Each round opens a new
        // handle and thus reads from the start.
        start = Clock::now();
        auto crc = marl::crc32_of(*file_handle);
        best_crc = std::min(best_crc, seconds_since(start));
        if (!crc) return 1;
    }
    const double mib = static_cast<double>(bytes) / (1 << 20);
    // Dividing the times gives the CRC speed as a share of the plain speed: 0.1 s of reading
    // against 0.2 s of checking prints 0.50.
    std::printf("plain read: %.0f MiB/s   CRC check: %.0f MiB/s   ratio %.2f (target >= 0.4)\n",
                mib / best_read, mib / best_crc, best_read / best_crc);
    return 0;
}

// The args must end in a null pointer, as the tail of main's argv does; with no arguments that
// null comes first.
int run_figure(const fs::path& root, const char* program, char** args) {
    const std::string cwd = (root / "c").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so the caller's own directory stays as it
    // is and a relative PROGRAM is looked up from ROOT/c.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (root / "run.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string no_color = "NO_COLOR=1";
    // This is the child's whole environment; no variable of the caller reaches it.
    char* envp[] = {no_color.data(), nullptr};
    std::string binary = program;
    // The vector holds bare pointers into binary and the caller's args, which must stay alive
    // until the spawn.
    std::vector<char*> argv{binary.data()};
    for (; *args != nullptr; ++args) argv.push_back(*args);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    if (::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp) != 0) {
        std::fprintf(stderr, "marl_workload: cannot start %s\n", program);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // The time covers starting the program, its run and its end, since wait4 returns only once the
    // child is gone.
    const double secs = seconds_since(start);
    // A child ended by a signal has no exit status and shows as 128. For a program that forks, the
    // peak is that of its largest process, not the sum.
    std::printf("%.3f %d %ld\n", secs, WIFEXITED(status) ? WEXITSTATUS(status) : 128,
                usage.ru_maxrss);  // seconds, exit status, peak RSS in KiB
    // The program's own failure does not change this result; it shows only in the printed status.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "workload" && (argc == 8 || argc == 9)) {
        const fs::path root = argv[2];
        return workload(root, std::atol(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::strtoull(argv[6], nullptr, 10), std::strtoull(argv[7], nullptr, 10),
                        argc == 9 ? fs::path(argv[8]) : root / "i");
    }
    if (mode == "crc" && argc == 3) return crc_figure(argv[2]);
    // With argc of 4, argv + 4 is the null that closes argv, so the program runs without
    // arguments.
    if (mode == "run" && argc >= 4) return run_figure(argv[2], argv[3], argv + 4);
    std::fprintf(stderr,
                 "usage: marl_workload workload ROOT N A K MIN MAX [INBOUND]\n"
                 "       marl_workload crc FILE\n"
                 "       marl_workload run ROOT PROGRAM [ARGS...]\n");
    return 2;
}
