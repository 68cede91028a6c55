/*
 * Runs parse_command_line and the two file name predicates, is_plain_file_name and
 * is_reserved_file_name, over tables of inputs and expected results. A new case is a new row. The
 * loops use EXPECT and not ASSERT, so one failing row does not hide those after it, and the text
 * streamed into most checks says which row it was.
 */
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
    // The Help and Version rows expect 1 because no line text was read and the default stands.
    const std::vector<Case> cases = {
        {{}, A::Run, 1},           {{"5"}, A::Run, 5},           {{"12abc"}, A::Run, 12},
        {{"abc"}, A::Run, 0},      {{"-3"}, A::Run, 0},          {{"99999999"}, A::Run, 32767},
        {{"3", "9"}, A::Run, 3},   {{"--help"}, A::Help, 1},     {{"--version"}, A::Version, 1},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action);
        // The first row has no arguments, so args[0] may be read only after the test for empty.
        EXPECT_EQ(cl.line, c.line) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(CommandLine, OptionsAndTheLineNumberInAnyOrder) {
    using A = CommandLine::Action;
    using Codes = std::optional<std::vector<std::string>>;
    // The defaults repeat those of CommandLine, so a row names only what its options change. Rows
    // are filled by position: moving a field changes the meaning of all of them.
    struct Case {
        std::vector<std::string> args;
        A action;
        int line = 1;
        std::string config = "";
        std::string log = "";
        bool dry_run = false;
        Codes retoss = std::nullopt;
    };
    const std::vector<Case> cases = {
        {{"-c", "/etc/fido", "3"}, A::Run, 3, "/etc/fido"},
        {{"3", "--config=node"}, A::Run, 3, "node"},
        {{"--log", "tic.log", "--dry-run"}, A::Run, 1, "", "tic.log", true},
        {{"--retoss"}, A::Run, 1, "", "", false, Codes{{"BDE"}}},
        // The codes run up to the first argument that is none: there the line number.
        {{"--retoss", "bar", "BDE", "bar", "4"}, A::Run, 4, "", "", false, Codes{{"BAR", "BDE"}}},
        {{"--retoss=BCR,bpw"}, A::Run, 1, "", "", false, Codes{{"BCR", "BPW"}}},
        {{"--retoss", "-c", "d"}, A::Run, 1, "d", "", false, Codes{{"BDE"}}},
        {{"-3", "--dry-run"}, A::Run, 0, "", "", true},
        {{"--config"}, A::Error},
        {{"--log="}, A::Error},
        {{"--frobnicate"}, A::Error},
        {{"--retoss=XYZ"}, A::Error},
        {{"--dry-run", "--retoss"}, A::Error},
        {{"-c", "d", "--help"}, A::Help},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(cl.action, c.action) << label;
        if (c.action != A::Run) {
            // Reads both ways: an Error must carry a message, and Help must not. The other fields
            // are skipped because values read before --help stay set: the last row returns
            // config_dir "d" while its table entry is empty.
            EXPECT_EQ(cl.error.empty(), c.action != A::Error) << label;
            continue;
        }
        EXPECT_EQ(cl.line, c.line) << label;
        EXPECT_EQ(cl.config_dir, c.config) << label;
        EXPECT_EQ(cl.log_file, c.log) << label;
        EXPECT_EQ(cl.dry_run, c.dry_run) << label;
        EXPECT_EQ(cl.retoss, c.retoss) << label;
    }
}

TEST(PlainFileName, OnlyANameInTheDirectoryItself) {
    struct Case {
        std::string name;
        bool plain;
    };
    // Bytes above 0x7f pass, control bytes and 0x7f do not, and ".." is refused even inside a
    // name. The row with the null byte gives its length, as a plain literal would end at "X" and
    // test another name.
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

// Case and a trailing dot or space do not free a name, and neither does a leading dot. The match
// is on the whole name, so "MYFILES.BBS" and "FILES.BBS.ZIP" are free; "FLT00012.BBS" with five
// digits is kept, "FLT0001.BBS" with four is not.
TEST(PlainFileName, NamesTheAreaKeepsForItself) {
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"FILES.BBS", true},    {"files.bbs", true},        {"Files.Bbs", true},
        {"FILES.BBS.", true},   {"FILES.BBS ", true},       {"FILES.BAK", true},
        {"FFIDX.BBS", true},    {"FLT00012.BBS", true},     {"flh00001.bbs", true},
        {".FOO.ZIP.part-1", true}, {".hidden", true},       {".FILES.BBS.tmpabc123", true},
        {"FOO.ZIP", false},     {"FILES.ZIP", false},       {"MYFILES.BBS", false},
        {"FILES.BBS.ZIP", false}, {"FLT0001.BBS", false},   {"FOO.ZIP.part-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_reserved_file_name(c.name), c.kept) << c.name;
}

}  // namespace
}  // namespace marl
