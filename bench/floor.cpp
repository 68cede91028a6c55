// The floor of the benchmark: the same output as marlock over a tree of marl_workload, made with
// only the system calls that output cannot do without. What marlock costs above it is the cost
// of its own code; what the floor costs is the file system's.
//
//   marl_floor ROOT K [PROCESSES] [--unnamed] [--bso]
//
// Per inbound TIC (ROOT/i/*.TIC, one listing): read the TIC; read its file and take the CRC with
// libdeflate; rename the file into its area's directory (ROOT/a/<n>/); append the description,
// header and index records of the host file base (ROOT/v/) and the duplicate record
// (ROOT/c/DUPES/); then for each of the K downlinks create the outbound TIC in ROOT/c/HOLD and
// the message in ROOT/m with open(O_CREAT|O_EXCL), one write, close; with --bso (the binkd
// outbound, ROOT/o) instead of the message the node's two flow lines (the file, then "^" and the
// TIC) appended to its flow file ROOT/o/NNNNFFFF.flo with one open(O_APPEND), one write, close.
// Names are created relative
// to directory descriptors opened once. The durability marlock gives: after each batch of 500
// TICs one sync of the file system, and only then are the batch's TICs removed. With PROCESSES > 1 the TICs are dealt
// out round robin to that many processes (the listing is read once, before they start); each
// takes its own message numbers. Prints nothing on success; exit status 1 on the first failure.
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kCrcBuffer = 64 * 1024;  // the size marlock reads with
constexpr std::size_t kHeader = 190;           // the stored-message header
constexpr std::size_t kBatch = 500;            // TICs acknowledged with one sync, as marlock

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "marl_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int open_dir(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die(path);
    return fd;
}

void write_whole(int fd, const void* data, std::size_t size, const char* what) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) die(what);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void append(int dir, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) die(name);
    write_whole(fd, bytes.data(), bytes.size(), name.c_str());
    ::close(fd);
}

// The value after "Keyword " on its line, or empty.
std::string_view value_of(std::string_view tic, std::string_view keyword) {
    for (std::size_t at = 0; at < tic.size();) {
        std::size_t eol = tic.find('\n', at);
        if (eol == std::string_view::npos) eol = tic.size();
        std::string_view line = tic.substr(at, eol - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > keyword.size() && line.substr(0, keyword.size()) == keyword &&
            line[keyword.size()] == ' ')
            return line.substr(keyword.size() + 1);
        at = eol + 1;
    }
    return {};
}

struct Tree {
    std::string root;
    int inbound, hold, mail, dupes, filebase, fastidx;
    int outbound = -1;  // --bso: ROOT/o, the flow files go there instead of messages
    std::string hold_path, area_root;  // host paths for the flow lines
    std::vector<int> areas;  // opened on first use
};

std::uint32_t crc_of(int dir, const std::string& name, std::vector<std::uint8_t>& buffer) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(name);
    std::uint32_t crc = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
        if (n < 0) die(name);
        crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return crc;
}

// --unnamed: create the outbound files as marlock does, unnamed and then linked into place (so
// that no reader ever sees one half written), to show what that guarantee costs.
bool g_unnamed = false;

bool create_unnamed(int dir, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) die(name);
    write_whole(fd, bytes.data(), bytes.size(), name.c_str());
    const bool linked = ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
    if (!linked && errno != EEXIST) die(name);
    ::close(fd);
    return linked;
}

// Creates `name` exclusively; false when it exists.
bool create_new(int dir, const std::string& name, std::string_view bytes) {
    if (g_unnamed) return create_unnamed(dir, name, bytes);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        die(name);
    }
    write_whole(fd, bytes.data(), bytes.size(), name.c_str());
    ::close(fd);
    return true;
}

void process(Tree& tree, const std::string& tic_name, int downlinks, std::uint32_t& msg_number,
             std::uint32_t msg_step, std::uint64_t& seed, std::vector<std::uint8_t>& buffer) {
    const int fd = ::openat(tree.inbound, tic_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(tic_name);
    char raw[4096];
    const ssize_t got = ::read(fd, raw, sizeof raw);
    if (got < 0) die(tic_name);
    ::close(fd);
    const std::string_view tic(raw, static_cast<std::size_t>(got));
    const std::string file(value_of(tic, "File"));
    const std::string_view area = value_of(tic, "Area");  // "AREA<n>"
    const std::size_t a = std::strtoul(std::string(area.substr(4)).c_str(), nullptr, 10);

    char crc_text[9];
    std::snprintf(crc_text, sizeof crc_text, "%08X", crc_of(tree.inbound, file, buffer));
    if (value_of(tic, "CRC") != crc_text) {
        errno = EINVAL;
        die("CRC of " + file);
    }
    if (tree.areas.size() <= a) tree.areas.resize(a + 1, -1);
    if (tree.areas[a] < 0) tree.areas[a] = open_dir(tree.root + "/a/" + std::to_string(a));
    if (::renameat2(tree.inbound, file.c_str(), tree.areas[a], file.c_str(), RENAME_NOREPLACE) != 0)
        die("rename " + file);

    char num[8];
    std::snprintf(num, sizeof num, "%05zu", a + 1);
    const std::string desc = std::string(value_of(tic, "Desc")) + '\0';
    append(tree.filebase, std::string("FLT") + num + ".BBS", desc);
    append(tree.filebase, std::string("FLH") + num + ".BBS", std::string(128, '\0'));
    append(tree.fastidx, "FFIDX.BBS", std::string(20, '\0'));
    append(tree.dupes, std::string(area) + ".DUP", std::string(22, ' '));

    // The outbound TIC: the received one, our From, Seenby and Pw lines (about marlock's size).
    std::string out(tic);
    out += "From 2:250/999\r\n";
    for (int k = 0; k <= downlinks; ++k) out += "Seenby 2:250/" + std::to_string(100 + k) + "\r\n";
    out += "Pw DOWN\r\n";
    std::string message(kHeader, '\0');
    message += "\x01INTL 2:250/101 2:250/999\r";
    message += '\0';
    for (int k = 0; k < downlinks; ++k) {
        std::string name;
        do {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            std::snprintf(raw, sizeof raw, "VQ%06u.TIC", static_cast<unsigned>((seed >> 33) % 1000000));
            name = raw;
        } while (!create_new(tree.hold, name, out));
        if (tree.outbound >= 0) {
            // The downlinks are 2:250/101 and on: their flow files are 00fa0065.flo and on.
            char flow[32];
            std::snprintf(flow, sizeof flow, "00fa%04x.flo", 101 + k);
            append(tree.outbound, flow,
                   tree.area_root + std::to_string(a) + "/" + file + "\n^" + tree.hold_path + name +
                       "\n");
            continue;
        }
        while (!create_new(tree.mail, std::to_string(msg_number) + ".MSG", message))
            msg_number += msg_step;
        msg_number += msg_step;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool bso = false;
    for (int k = 3; k < argc;) {
        const bool unnamed = std::strcmp(argv[k], "--unnamed") == 0;
        const bool outbound = std::strcmp(argv[k], "--bso") == 0;
        if (!unnamed && !outbound) {
            ++k;
            continue;
        }
        g_unnamed = g_unnamed || unnamed;
        bso = bso || outbound;
        for (int j = k; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: marl_floor ROOT K [PROCESSES] [--unnamed] [--bso]\n");
        return 2;
    }
    Tree tree;
    tree.root = argv[1];
    const int downlinks = std::atoi(argv[2]);
    const int processes = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
    tree.inbound = open_dir(tree.root + "/i");
    tree.hold = open_dir(tree.root + "/c/HOLD");
    tree.mail = open_dir(tree.root + "/m");
    tree.dupes = open_dir(tree.root + "/c/DUPES");
    tree.filebase = open_dir(tree.root + "/v/AREA1");
    tree.fastidx = open_dir(tree.root + "/v");
    if (bso) {
        tree.outbound = open_dir(tree.root + "/o");
        tree.hold_path = tree.root + "/c/HOLD/";
        tree.area_root = tree.root + "/a/";
    }

    std::vector<std::string> tics;
    DIR* listing = ::fdopendir(::dup(tree.inbound));
    if (listing == nullptr) die("list " + tree.root + "/i");
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".TIC") tics.emplace_back(name);
    }
    ::closedir(listing);

    std::vector<std::uint8_t> buffer(kCrcBuffer);
    for (int p = 0; p < processes; ++p) {
        const pid_t child = processes == 1 ? 0 : ::fork();
        if (child < 0) die("fork");
        if (child > 0) continue;
        std::uint32_t msg_number = 1 + static_cast<std::uint32_t>(p);
        std::uint64_t seed = 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(p);
        std::vector<const std::string*> batch;
        const auto acknowledge = [&] {
            if (batch.empty()) return;
            if (::syncfs(tree.inbound) != 0) die("syncfs");
            for (const std::string* tic : batch)
                if (::unlinkat(tree.inbound, tic->c_str(), 0) != 0) die(*tic);
            batch.clear();
        };
        for (std::size_t i = static_cast<std::size_t>(p); i < tics.size();
             i += static_cast<std::size_t>(processes)) {
            process(tree, tics[i], downlinks, msg_number, static_cast<std::uint32_t>(processes),
                    seed, buffer);
            batch.push_back(&tics[i]);
            if (batch.size() >= kBatch) acknowledge();
        }
        acknowledge();
        if (processes > 1) ::_exit(0);
    }
    int failed = 0;
    for (int status = 0; processes > 1 && ::wait(&status) > 0;)
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    return failed;
}
