/*
 * Runs handle_command_line over a table of argument lists and compares both the exit status and
 * the stored directory, then repeats one list without a place to store a directory.
 */
#include "shared/console/full_screen_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl {
namespace {

TEST(FullScreenCommandLine, TakesTheConfigurationDirectoryAndHelpOnly) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        std::string config_dir;
    };
    // Arguments are handled from left to right, so "-c d extra" has already stored "d" when
    // "extra" gives status 2.
    const std::vector<Case> cases = {
        {{}, std::nullopt, ""},
        {{"-c", "/etc/fido"}, std::nullopt, "/etc/fido"},
        {{"--config", "node"}, std::nullopt, "node"},
        {{"--config=node"}, std::nullopt, "node"},
        {{"--config"}, 2, ""},
        {{"--config="}, 2, ""},
        {{"-c", "d", "extra"}, 2, "d"},
        {{"--help"}, 0, ""},
    };
    // Keeps the usage text and error messages out of the test's own output; their content is not
    // checked.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"marlset"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in storage, so storage must be complete first: growing
        // it later could move them.
        for (std::string& s : storage) argv.push_back(s.data());
        std::string dir;
        EXPECT_EQ(handle_command_line("marlset", "usage\n", static_cast<int>(argv.size()),
                                      argv.data(), &dir),
                  c.status)
            << testing::PrintToString(c.args);
        EXPECT_EQ(dir, c.config_dir) << testing::PrintToString(c.args);
    }
    // Without a place for it, the option is an unknown argument, as before.
    std::vector<std::string> storage = {"marlpost", "-c", "d"};
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    EXPECT_EQ(handle_command_line("marlpost", "usage\n", 3, argv.data()), 2);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace marl
