// Debian's binkd as the peer of the BSO end-to-end tests, on 127.0.0.1 only: finding it, free
// ports, a server that is stopped when the test ends (however it ends), and one poll.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace marl::bso_e2e {

// The binkd executable, when installed (PATH, then /usr/sbin).
std::optional<std::string> find_program(const std::string& name);

// Ports on 127.0.0.1 that nothing listens on right now (the kernel's choice, then released).
std::vector<int> free_loopback_ports(std::size_t count);

// `binkd -s <config>` running as a server until the object is destroyed (SIGTERM, then wait).
class BinkdServer {
public:
    BinkdServer(const std::string& binkd, const std::filesystem::path& config, int port,
                std::vector<std::string> env);
    ~BinkdServer();
    BinkdServer(const BinkdServer&) = delete;
    BinkdServer& operator=(const BinkdServer&) = delete;

    // True once the port accepts connections (within a few seconds).
    bool listening() const { return listening_; }
    // Stops the server; its exit status (128 + SIGTERM when it was stopped).
    int stop();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    bool listening_ = false;
};

// `binkd -p -P <node> <config>`: polls the node once and returns when the session is over
// (ended after `seconds` at the latest).
test::ProgramRun binkd_poll(const std::string& binkd, const std::filesystem::path& config,
                            const std::string& node, std::vector<std::string> env,
                            int seconds = 20);

}  // namespace marl::bso_e2e
