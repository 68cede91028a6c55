/*
 * Runs outside programs for the end-to-end tests on loopback. A test first locates the binkd
 * executable and picks port numbers, writes those into the configurations, then constructs the
 * server with the same port and polls it from another node. The server object owns the child
 * process and its output descriptor until it is stopped.
 */
#include "tests/bso/binkd_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace marl::bso_e2e {

namespace fs = std::filesystem;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Probes by making a real connection and closing it at once, so the server sees a short session
// without data.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Appended last, so a match in PATH wins; /usr/sbin is often missing from an ordinary user's
    // PATH.
    dirs += ":/usr/sbin:/usr/bin";
    std::istringstream split(dirs);
    for (std::string dir; std::getline(split, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::vector<int> free_loopback_ports(std::size_t count) {
    std::vector<int> sockets, ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the kernel choose; getsockname then overwrites address with the
        // port it chose.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no free port on 127.0.0.1");
        sockets.push_back(fd);  // held until all are chosen, so the ports differ
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : sockets) ::close(fd);
    return ports;
}

BinkdServer::BinkdServer(const std::string& binkd, const fs::path& config, int port,
                         std::vector<std::string> env) {
    test::Program program;
    program.binary = binkd;
    program.args = {"-s", "-q", config.string()};
    program.cwd = config.parent_path();
    program.env = std::move(env);
    const test::StartedProgram started = test::start_program(program);
    pid_ = started.pid;
    stdout_fd_ = started.stdout_fd;
    // Probes about every 20 ms for up to 5 seconds. On timeout the constructor still returns
    // normally with listening_ false, so callers must check listening() before polling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(port)) {
            listening_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int BinkdServer::stop() {
    // A negative pid_ means already stopped, which lets the destructor run after an explicit
    // stop().
    if (pid_ < 0) return 0;
    ::kill(pid_, SIGTERM);
    const int status = test::wait_program(pid_);
    // Cleared once the child is reaped, because the system may give its number to another process.
    pid_ = -1;
    ::close(stdout_fd_);
    stdout_fd_ = -1;
    return status;
}

BinkdServer::~BinkdServer() { stop(); }

test::ProgramRun binkd_poll(const std::string& binkd, const fs::path& config,
                            const std::string& node, std::vector<std::string> env, int seconds) {
    test::Program program;
    // coreutils' timeout ends a session that hangs, so a broken peer cannot stall the suite.
    program.binary = find_program("timeout").value_or("/usr/bin/timeout");
    // When the limit is reached timeout exits with 124, so a caller expecting status 0 sees a
    // failure.
    program.args = {std::to_string(seconds), binkd, "-p", "-q", "-P", node, config.string()};
    program.cwd = config.parent_path();
    program.env = std::move(env);
    return test::run_program(program);
}

}  // namespace marl::bso_e2e
