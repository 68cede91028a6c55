// marlock: builds the real environment and runs the processor in the current directory.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "processor/command_line.h"
#include "processor/tic_processor.h"
#include "shared/dos/process_fs.h"

namespace {

// The one piece of state a signal handler can reach: the host path of the run lock while this
// run holds it (empty otherwise), copied into a fixed buffer so the handler needs no allocation.
char g_lock_path[PATH_MAX];
volatile sig_atomic_t g_lock_held = 0;

extern "C" void on_fatal_signal(int sig) {
    if (g_lock_held) ::unlink(g_lock_path);  // async-signal-safe
    ::_exit(128 + sig);
}

void note_lock(const std::string& host_path) {
    if (host_path.empty() || host_path.size() >= sizeof g_lock_path) {
        g_lock_held = 0;  // cleared before the release removes the file
        return;
    }
    std::memcpy(g_lock_path, host_path.c_str(), host_path.size() + 1);
    g_lock_held = 1;
}

void install_signal_handlers() {
    struct sigaction action{};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(true);
    install_signal_handlers();

    marl::ProcessEnvironment env;
    // MARL_CLOCK_OFFSET: seconds added to the clock, so a test can run as if later.
    long long offset = 0;
    if (const std::optional<std::string> text = env.get("MARL_CLOCK_OFFSET")) {
        const char* end = text->data() + text->size();
        const auto [stop, ec] = std::from_chars(text->data(), end, offset);
        if (ec != std::errc() || stop != end) {
            std::cout << "MARL_CLOCK_OFFSET: not a whole number of seconds: " << *text << "\n";
            return 1;
        }
    }
    marl::SystemClock clock(static_cast<std::time_t>(offset));
    std::vector<std::string> args(argv + 1, argv + argc);
    // The configuration directory is the file system's working directory; the rest of the
    // command line is the processor's.
    const marl::CommandLine command_line = marl::parse_command_line(args);
    marl::Result<std::unique_ptr<marl::DosFs>> fs =
        marl::make_process_fs(env, clock, command_line.config_dir);
    if (!fs) {
        std::cout << fs.status().message() << "\n";
        return 1;
    }
    // The outbound TIC names are drawn from it: a seed of its own for every process, so runs
    // started in the same second (and the other program beside them) draw different names.
    marl::DosRandom random(marl::fresh_random_seed());

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    marl::RunEnvironment run_env{**fs,
                                 clock,
                                 random,
                                 env,
                                 std::cerr,
                                 std::cout,
                                 std::move(args),
                                 terminal,
                                 terminal && !env.get("NO_COLOR").has_value(),
                                 note_lock};

    marl::TicProcessor processor(std::move(run_env));
    const int status = processor.run();
    std::cout.flush();
    return status;
}
