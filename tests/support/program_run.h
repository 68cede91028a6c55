// Runs a real program for an end-to-end test: its own working directory, an explicit
// environment, arguments, standard output and error captured.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace marl::test {

struct Program {
    std::string binary;             // the executable's path; also the child's argv[0]
    std::vector<std::string> args;  // the arguments after argv[0]
    std::filesystem::path cwd;      // the child's working directory (empty: this process's)
    std::vector<std::string> env;   // the child's whole environment, "NAME=value" entries
    // Opened (after changing to `cwd`) as the child's standard input; empty: the child shares
    // this process's standard input.
    std::filesystem::path stdin_file;
};

// This process's environment, for a child that should see all of it.
std::vector<std::string> current_environment();

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended the child
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Runs the program to its end. Output goes to anonymous in-memory files rather than into the
// tree under test, so listings and snapshots of that tree never see it.
// Throws std::runtime_error when the program cannot be started.
ProgramRun run_program(const Program& program);

struct StartedProgram {
    pid_t pid = -1;
    int stdout_fd = -1;  // read end of the pipe the child writes its standard output to
};

// Starts the program without waiting: standard output into a pipe whose read end the caller
// owns (and closes), standard error to /dev/null. The caller ends it with wait_program().
StartedProgram start_program(const Program& program);

// Waits for a started child; the result is its exit status, or 128 + the signal that ended it.
int wait_program(pid_t pid);

}  // namespace marl::test
