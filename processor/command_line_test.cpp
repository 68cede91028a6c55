#include "processor/command_line.h"

#include <gtest/gtest.h>

#include "processor/plain_file_name.h"

namespace marl {
namespace {

TEST(CommandLine, TheFirstArgumentIsTheLineNumber) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        int line;
    };
    const std::vector<Case> cases = {
        {{}, A::Run, 1},           {{"5"}, A::Run, 5},           {{"12abc"}, A::Run, 12},
        {{"abc"}, A::Run, 0},      {{"-3"}, A::Run, 0},          {{"99999999"}, A::Run, 32767},
        {{"3", "9"}, A::Run, 3},   {{"--help"}, A::Help, 1},     {{"--version"}, A::Version, 1},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.line, c.line) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(PlainFileName, OnlyANameInTheDirectoryItself) {
    struct Case {
        std::string name;
        bool plain;
    };
    const std::vector<Case> cases = {
        {"FOO.ZIP", true},        {"foo bar.zip", true},   {".hidden", true},
        {"A\xe9.ZIP", true},      {"", false},             {".", false},
        {"..", false},            {"../X", false},         {"A..B", false},
        {"SUB/X", false},         {"SUB\\X", false},       {"C:X", false},
        {"X\x01", false},         {"X\x7f", false},        {std::string("X\0Y", 3), false},
        {"X\r", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace marl
