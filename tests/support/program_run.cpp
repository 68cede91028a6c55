/*
 * Starts child processes with posix_spawn and collects what they print. Both launchers hand
 * spawn() two open descriptors, which become the child's standard output and error. run_program()
 * uses in-memory files, waits for the child and only then reads them back; start_program() uses a
 * pipe and returns at once, so its caller must call wait_program() later.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace marl::test {

namespace {

// The error number is a parameter because the posix_spawn functions return it, while the other
// system calls here leave it in errno.
[[noreturn]] void fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " +
                             std::error_code(error, std::generic_category()).message());
}

// A file descriptor closed at the end of the scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor closes nothing and the caller owns the descriptor.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Builds the null-terminated pointer array that argv and envp need. The pointers lead into
// `texts`, which must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

pid_t spawn(const Program& program, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) fail("spawn actions", rc);
    // The first failing step leaves its code in rc and the later ones are skipped, so the actions
    // are destroyed on one path before fail() throws.
    int rc = 0;
    const std::string cwd = program.cwd.string();
    const std::string in = program.stdin_file.string();
    if (!cwd.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (rc == 0 && !in.empty()) {
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    }
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

    std::vector<std::string> argv_texts = {program.binary};
    argv_texts.insert(argv_texts.end(), program.args.begin(), program.args.end());
    std::vector<std::string> env_texts = program.env;
    const std::vector<char*> argv = pointers(argv_texts);
    const std::vector<char*> envp = pointers(env_texts);

    pid_t pid = -1;
    if (rc == 0) {
        rc = posix_spawn(&pid, program.binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail("cannot start " + program.binary, rc);
    return pid;
}

Fd memory_file(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create", errno);
    return Fd(fd);
}

std::string contents(int fd) {
    // The child wrote through a duplicate of this descriptor, which shares its file offset;
    // without the rewind the read would start where the output ended.
    if (::lseek(fd, 0, SEEK_SET) != 0) fail("lseek", errno);
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", errno);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

ProgramRun run_program(const Program& program) {
    const Fd out = memory_file("stdout");
    const Fd err = memory_file("stderr");
    const pid_t pid = spawn(program, out.get(), err.get());
    ProgramRun run;
    // Waiting before reading cannot stall on a full buffer, as it could with a pipe.
    run.status = wait_program(pid);
    run.out = contents(out.get());
    run.err = contents(err.get());
    return run;
}

StartedProgram start_program(const Program& program) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe", errno);
    Fd read_end(fds[0]);
    // This process's copy of the write end closes on return. If it stayed open, the reader would
    // not see end of file after the child exits.
    const Fd write_end(fds[1]);
    const Fd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (devnull.get() < 0) fail("/dev/null", errno);
    const pid_t pid = spawn(program, write_end.get(), devnull.get());
    return {pid, read_end.release()};
}

int wait_program(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) fail("waitpid", errno);
    }
    // Without WUNTRACED or WCONTINUED, waitpid reports only ended children, so one that did not
    // exit was killed by a signal: SIGKILL (9) gives 137.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace marl::test
