// The fixture of marlcfg's end-to-end tests: a temporary root to run the real binary in, and a
// snapshot of a tree to compare before and after.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::test {

inline const std::string kExample = std::string(MARL_EXAMPLES_DIR) + "/demo-node.toml";

// Every file under `dir` with its contents, keyed by relative path (directories with "/").
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        files[entry.is_directory() ? name + "/" : name] =
            entry.is_directory() ? "" : read_file(entry.path());
    }
    return files;
}

using ToolRun = ProgramRun;

class MarlcfgTest : public ::testing::Test {
protected:
    // Runs `binary` with `args` in the temporary root, in this process's environment; stdout and
    // stderr are captured. `stdin_file` (relative to the root) is its standard input when given.
    ToolRun run_in_root(std::string binary, std::vector<std::string> args,
                        const std::filesystem::path& stdin_file = {}) {
        Program program;
        program.binary = std::move(binary);
        program.args = std::move(args);
        program.cwd = root_;
        program.env = current_environment();
        program.stdin_file = stdin_file;
        return run_program(program);
    }

    ToolRun marlcfg(std::vector<std::string> args, const std::filesystem::path& stdin_file = {}) {
        return run_in_root(MARLCFG_BINARY, std::move(args), stdin_file);
    }

    void import_example(const std::string& node = "node") {
        const ToolRun run = marlcfg({"import", kExample, node, "--host", "host"});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    const TempDir temp_{"marlcfg-e2e", std::filesystem::temp_directory_path()};
    const std::filesystem::path root_ = temp_.path();
};

}  // namespace marl::test
