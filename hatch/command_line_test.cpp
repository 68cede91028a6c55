// marlpost's command line: what each form of it asks for, and what it prints when it ends there.
#include "hatch/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "shared/version.h"

namespace marl {
namespace {

using Action = MarlpostCommand::Action;

// One parse with the text it left on each stream, so that a test can also check that a stream
// stayed empty.
struct Parsed {
    MarlpostCommand command;
    std::string out, err;
};

// Puts the program name in front, since CLI11 takes argv[0] as the name and parses from the next
// element. The streams are copied only after the parser has returned, when all its output is in
// them.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "marlpost");
    std::ostringstream out, err;
    Parsed p{parse_marlpost_command(static_cast<int>(args.size()), args.data(), out, err), {}, {}};
    p.out = out.str();
    p.err = err.str();
    return p;
}

// Each row gives the arguments and the action, status and directory they must yield. The -c rows
// put the option both before and after the subcommand, which works only because hatch falls
// through to the parent's options.
TEST(MarlpostCommandLine, FormHatchOrExit) {
    const struct {
        std::vector<const char*> args;
        Action action;
        int status;
        const char* config_dir;  // nullptr: not given
    } cases[] = {
        {{}, Action::Form, 0, nullptr},
        {{"-c", "/srv/fido"}, Action::Form, 0, "/srv/fido"},
        {{"--config=fido"}, Action::Form, 0, "fido"},
        {{"hatch", "--area", "a", "--file", "f", "--desc", "d"}, Action::Hatch, 0, nullptr},
        {{"-c", "/n", "hatch", "--area", "a", "--file", "f", "--desc", "d"}, Action::Hatch, 0, "/n"},
        {{"hatch", "--area", "a", "--file", "f", "--desc", "d", "-c", "/n"}, Action::Hatch, 0, "/n"},
        {{"--help"}, Action::Exit, 0, nullptr},
        {{"hatch", "--help"}, Action::Exit, 0, nullptr},
        {{"--version"}, Action::Exit, 0, nullptr},
        {{"NEWS"}, Action::Exit, kExitUsage, nullptr},
        {{"--bogus"}, Action::Exit, kExitUsage, nullptr},
        {{"hatch", "--area", "a", "--file", "f"}, Action::Exit, kExitUsage, nullptr},
        {{"hatch", "--area", "a", "--file", "f", "--desc", "d", "extra"}, Action::Exit, kExitUsage, nullptr},
        {{"-c"}, Action::Exit, kExitUsage, nullptr},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        // Names a row by its first argument only, so several hatch rows share a label; the
        // parser's error text is added to the action check to tell them apart.
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(p.command.action, c.action) << what << " " << p.err;
        EXPECT_EQ(p.command.exit_status, c.status) << what;
        EXPECT_EQ(p.command.config_dir.has_value(), c.config_dir != nullptr) << what;
        // The check above does not stop the test when it fails, so the optional is tested again
        // before it is dereferenced.
        if (c.config_dir != nullptr && p.command.config_dir) {
            EXPECT_EQ(*p.command.config_dir, c.config_dir);
        }
        // The usage rows here are all rejected by CLI11 itself, so the message must be followed by
        // the usage line. rfind with position 0 matches only at the very start of the text.
        if (c.status == kExitUsage) {
            EXPECT_EQ(p.out, "") << what;
            EXPECT_EQ(p.err.rfind("marlpost: ", 0), 0u) << p.err;
            EXPECT_NE(p.err.find("\nusage: marlpost [-c DIR] [hatch "), std::string::npos) << p.err;
        }
    }
}

TEST(MarlpostCommandLine, VersionAndHelpGoToStandardOutput) {
    const Parsed version = parse({"--version"});
    // The newline comes from CLI11 when it prints the version; version_text() has none.
    EXPECT_EQ(version.out, version_line("marlpost") + "\n");
    EXPECT_EQ(version.err, "");

    const Parsed help = parse({"--help"});
    EXPECT_EQ(help.err, "");
    // Looks for fragments because CLI11 lays out the option list; the pieces come from the
    // description, the options and the footer, so losing any of the three shows.
    for (const char* part : {"Usage: marlpost", "-c,--config DIR", "hatch", "Exit status:",
                             "  0  hatched", "  1  refused", "  2  the command line is wrong",
                             "  3  some nodes", "F6 send"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // Help after the subcommand prints hatch's own options and footer, not the main page.
    const Parsed hatch_help = parse({"hatch", "--help"});
    for (const char* part : {"--area TAG", "--file PATH", "--desc TEXT", "--replaces NAME",
                             "--dry-run", "--force", "Exit status: 0 hatched"}) {
        EXPECT_NE(hatch_help.out.find(part), std::string::npos) << part;
    }
}

// The arguments become the form's fields by the form's rules, and the command line asks for the
// checks the form does not make.
TEST(MarlpostCommandLine, HatchArgumentsBecomeTheFormsFields) {
    // Area, file and replaces are typed in lower case to show the upper-casing; the description's
    // mixed case must survive.
    const Parsed p = parse({"hatch", "--area", "nodelist", "--file", "/fido/nl/nodelist.z52",
                            "--desc", "Weekly Nodelist", "--replaces", "nodelist.z45"});
    ASSERT_EQ(p.command.action, Action::Hatch) << p.err;
    EXPECT_EQ(p.command.fields.area, "NODELIST");
    EXPECT_EQ(p.command.fields.file, "/FIDO/NL/NODELIST.Z52");
    EXPECT_EQ(p.command.fields.desc, "Weekly Nodelist");
    EXPECT_EQ(p.command.fields.replace, "NODELIST.Z45");
    EXPECT_TRUE(p.command.rules.refuse_without_sending_node);
    EXPECT_TRUE(p.command.rules.refuse_duplicate);
    EXPECT_FALSE(p.command.rules.dry_run);

    // An empty --desc still counts as given, so required() is satisfied and the hatch goes ahead
    // with an empty field.
    const Parsed forced =
        parse({"hatch", "--area", "a", "--file", "f", "--desc", "", "--force", "--dry-run"});
    ASSERT_EQ(forced.command.action, Action::Hatch) << forced.err;
    EXPECT_FALSE(forced.command.rules.refuse_duplicate);
    EXPECT_TRUE(forced.command.rules.dry_run);
    EXPECT_EQ(forced.command.fields.replace, "");
    EXPECT_EQ(forced.command.fields.desc, "");
}

TEST(MarlpostCommandLine, TextsTheFormCouldNotHoldAreUsageErrors) {
    const std::string desc81(81, 'd');
    // Positions count bytes from 1 and only the first bad one is reported: in "one\r\nPw SECRET"
    // the carriage return is the fourth byte, so the line feed after it goes unmentioned. In the
    // accented word, the fourth byte is C3h, the first half of a two-byte UTF-8 character.
    const struct { const char* option; const char* value; const char* err; } cases[] = {
        {"--area", "NODELISTS", "marlpost: --area is 9 characters long; the field holds 8\n"},
        {"--replaces", "NODELIST.Z52X", "marlpost: --replaces is 13 characters long; the field holds 12\n"},
        {"--desc", desc81.c_str(), "marlpost: --desc is 81 characters long; the field holds 80\n"},
        {"--desc", "one\r\nPw SECRET",
         "marlpost: --desc holds the character 0Dh at position 4; the field takes 20h-7Eh only\n"},
        {"--desc", "caf\xC3\xA9", "marlpost: --desc holds the character C3h at position 4; the field "
                                  "takes 20h-7Eh only\n"},
        {"--file", "a\tb", "marlpost: --file holds the character 09h at position 2; the field "
                           "takes 20h-7Eh only\n"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args = {"hatch", "--area", "A", "--file", "F", "--desc", "D"};
        // Starts after "hatch" and steps over name and value pairs (1, 3, 5), replacing the value
        // of the option under test so that every other argument stays valid.
        for (std::size_t k = 1; k + 1 < args.size(); k += 2) {
            if (std::string_view(args[k]) == c.option) args[k + 1] = c.value;
        }
        // --replaces is not among the base arguments, so the loop above cannot set it and the pair
        // is appended.
        if (std::string_view(c.option) == "--replaces") {
            args.push_back(c.option);
            args.push_back(c.value);
        }
        const Parsed p = parse(args);
        EXPECT_EQ(p.command.action, Action::Exit) << c.option;
        EXPECT_EQ(p.command.exit_status, kExitUsage) << c.option;
        // Comparing the whole text also shows that no usage line follows a field error.
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.out, "");
    }
    // The limit from both sides: 80 characters fill the file field exactly, 81 are refused.
    const std::string file80(80, 'f'), file81(81, 'f');
    EXPECT_EQ(parse({"hatch", "--area", "A", "--file", file80.c_str(), "--desc", "d"}).command.action,
              Action::Hatch);
    EXPECT_EQ(parse({"hatch", "--area", "A", "--file", file81.c_str(), "--desc", "d"}).err,
              "marlpost: --file is 81 characters long; the field holds 80\n");
}

}  // namespace
}  // namespace marl
