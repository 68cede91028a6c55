/*
 * Checks the separator helpers with tables of texts, and the lookup order against real files in a
 * temporary directory. Each lookup case names the files to create in a working directory and in a
 * host directory, the value of IVR, the lookup to run and the path expected back. The fixture
 * rebuilds both directories for each case, so files left by one case cannot satisfy the next. Many
 * cases also plant a file that a wrong order or a wrong line number would find instead.
 */
#include "shared/records/host_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/support/temp_dir.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

TEST(Fixslash, EndsEveryTextWithASeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\\"},
        {"C:\\BBS", "C:\\BBS\\"},
        {"C:\\BBS\\", "C:\\BBS\\"},
        {"/srv/in/", "/srv/in/"},
        {"\\", "\\"},
        {"HOLD", "HOLD\\"},
    };
    for (const auto& [text, expected] : cases) {
        // fixslash changes its argument in place, so it works on a copy and the failure message
        // can still show the original text.
        std::string t = text;
        fixslash(t);
        EXPECT_EQ(t, expected) << '"' << text << '"';
    }
}

TEST(WithTrailingSeparator, KeepsOrAddsTheRightSeparator) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // A '/' is added only if the text has a '/' and no backslash; the rows cover both kinds of
    // separator, neither, and a mix.
    const Case cases[] = {
        {"C:\\FILES\\NEW", "C:\\FILES\\NEW\\"},
        {"C:\\FILES\\NEW\\", "C:\\FILES\\NEW\\"},
        {"/srv/fido/in", "/srv/fido/in/"},
        {"/srv/fido/in/", "/srv/fido/in/"},
        {"../files/nasa", "../files/nasa/"},
        {"files", "files\\"},                 // no separator at all: the DOS convention
        {"C:/mixed\\dir", "C:/mixed\\dir\\"},  // a backslash present: the DOS convention
        {"/srv/in\\", "/srv/in\\"},            // any trailing separator is kept
    };
    for (const auto& c : cases) EXPECT_EQ(with_trailing_separator(c.given), c.stored) << c.given;
}

using Lookup = std::function<std::optional<std::string>(HostLookup&)>;

struct LookupCase {
    const char* what;
    // Without a value IVR is left unset, which is a different case from an empty string.
    std::optional<std::string> ivr;     // IVR's value; "{ivr}" stands for the host directory
    std::vector<std::string> work;      // files in the working directory
    std::vector<std::string> ivr_dir;   // files in the IVR directory (on disk "bbs")
    // Wrapping the call in a function lets one table drive lookups with and without a line number.
    Lookup lookup;
    std::optional<std::string> expected;  // "{ivr}" as above
};

// The line is captured by value, because the returned function runs later, inside the fixture.
Lookup c1(int line) { return [line](HostLookup& h) { return h.findc1(line); }; }
Lookup e(int line) { return [line](HostLookup& h) { return h.finde(line); }; }

class HostLookupTree : public testing::Test {
protected:
    // Builds a fresh tree for one case and runs its lookup.
    std::optional<std::string> run(const LookupCase& c) {
        // The cases of one test share root_, so the old directories have to go before the new
        // files are written.
        fs::remove_all(root_ / "work");
        fs::remove_all(root_ / "bbs");
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "bbs");
        for (const auto& name : c.work) std::ofstream(root_ / "work" / name) << "x";
        for (const auto& name : c.ivr_dir) std::ofstream(root_ / "bbs" / name) << "x";
        DriveMap drives;
        // Drive C stands for the temporary root, so "C:\BBS" leads to the "bbs" directory created
        // above, found without regard to case.
        drives.set('C', root_.string());
        FixedClock clock(0);
        // "work" becomes the current directory, which is where the bare candidate names are looked
        // up.
        DosFs dos((root_ / "work").string(), drives, clock);
        MapEnvironment env;
        if (c.ivr) env.set("IVR", expand(*c.ivr));
        // The lookup keeps references to dos and env, so both are declared before it and outlive
        // it; the result is a string of its own and can be returned.
        HostLookup lookup(dos, env);
        return c.lookup(lookup);
    }
    std::string expand(std::string text) const {
        const auto at = text.find("{ivr}");
        // 5 is the length of "{ivr}". Only the first occurrence is replaced, and a text without it
        // comes back unchanged.
        if (at != std::string::npos) text.replace(at, 5, (root_ / "bbs").string());
        return text;
    }

    const test::TempDir temp_{"marl-lookup", fs::temp_directory_path()};
    // Must stay declared after temp_: members are initialized in declaration order, and this one
    // reads temp_.path().
    const fs::path root_ = temp_.path();
};

TEST_F(HostLookupTree, CandidateOrder) {
    // Expected paths follow the spelling of the candidate, so a file created as "config.ivr" is
    // still reported as CONFIG.IVR. The line-number rows sit on both sides of the limits: 2 and
    // 250 keep their own names, while -2, 0, 1 and 251 lead to CONFIG.1. In most of these rows
    // both files exist, so choosing the wrong number returns the wrong name instead of nothing.
    const LookupCase cases[] = {
        {"IVR unset, line 1: the per-line name first", std::nullopt, {"CONFIG.1", "CONFIG.IVR"}, {},
         c1(1), "CONFIG.1"},
        {"per-line name before fixed name", std::nullopt, {"CONFIG.IVR", "CONFIG.3"}, {}, c1(3),
         "CONFIG.3"},
        {"fixed name when the per-line one is missing", std::nullopt, {"CONFIG.IVR", "CONFIG.1"}, {},
         c1(4), "CONFIG.IVR"},
        {"both directory candidates before the working directory", "{ivr}", {"CONFIG.5"},
         {"CONFIG.IVR"}, c1(5), "{ivr}/CONFIG.IVR"},
        {"directory per-line before directory fixed", "{ivr}", {}, {"CONFIG.IVR", "CONFIG.5"}, c1(5),
         "{ivr}/CONFIG.5"},
        {"a value ending in a separator is used as it is", "{ivr}/", {}, {"CONFIG.IVR"}, c1(1),
         "{ivr}/CONFIG.IVR"},
        {"line 251 means line 1", std::nullopt, {"CONFIG.251", "CONFIG.1"}, {}, c1(251), "CONFIG.1"},
        {"line 0 means line 1", std::nullopt, {"CONFIG.0", "CONFIG.1"}, {}, c1(0), "CONFIG.1"},
        {"negative line means line 1", std::nullopt, {"CONFIG.-2", "CONFIG.1"}, {}, c1(-2),
         "CONFIG.1"},
        {"line 250 is a line of its own", std::nullopt, {"CONFIG.250", "CONFIG.1"}, {}, c1(250),
         "CONFIG.250"},
        {"line 2 is a line of its own", std::nullopt, {"CONFIG.2", "CONFIG.1"}, {}, c1(2),
         "CONFIG.2"},
        {"drive value without a backslash", "C:\\BBS", {"CONFIG.IVR"}, {"CONFIG.IVR"}, c1(1),
         "C:\\BBS\\CONFIG.IVR"},
        {"drive value with a backslash gives the same", "C:\\BBS\\", {"CONFIG.IVR"},
         {"CONFIG.IVR"}, c1(1), "C:\\BBS\\CONFIG.IVR"},
        {"a single backslash is treated as unset", "\\", {"CONFIG.IVR"}, {}, c1(1), "CONFIG.IVR"},
        {"an empty value is treated as unset", "", {"CONFIG.IVR"}, {}, c1(1), "CONFIG.IVR"},
        {"a directory that is not there falls through", "{ivr}/missing", {"CONFIG.IVR"}, {}, c1(1),
         "CONFIG.IVR"},
        {"found without regard to case", "{ivr}", {}, {"config.ivr"}, c1(1), "{ivr}/CONFIG.IVR"},
        {"no candidate exists", "{ivr}", {"CONFIG.2", "EXITINFO.1"}, {"CONSTANT.IVR"}, c1(1),
         std::nullopt},

        {"finde has no fixed name", "{ivr}", {"EXITINFO.IVR"}, {"EXITINFO.IVR"}, e(1), std::nullopt},
        {"finde tries the directory first", "{ivr}", {"EXITINFO.1"}, {"EXITINFO.1"}, e(300),
         "{ivr}/EXITINFO.1"},
        {"finde per-line name in the working directory", std::nullopt, {"EXITINFO.3"}, {}, e(3),
         "EXITINFO.3"},

        {"findc2 prefers the directory", "{ivr}", {"CONSTANT.IVR"}, {"CONSTANT.IVR"},
         [](HostLookup& h) { return h.findc2(); }, "{ivr}/CONSTANT.IVR"},
        {"findf falls back to the working directory", "{ivr}", {"FILES.IVR"}, {},
         [](HostLookup& h) { return h.findf(); }, "FILES.IVR"},
        {"findfp", "{ivr}", {}, {"filepath.ivr"}, [](HostLookup& h) { return h.findfp(); },
         "{ivr}/FILEPATH.IVR"},
        {"findm", std::nullopt, {"MESSAGES.IVR"}, {}, [](HostLookup& h) { return h.findm(); },
         "MESSAGES.IVR"},
        {"findmu", "{ivr}", {"CONFIG.IVR"}, {}, [](HostLookup& h) { return h.findmu(); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The placeholder is replaced here because the temporary path is known only at run time; a
        // case without an expected path stays empty and means that nothing may be found.
        const auto expected = c.expected ? std::optional(expand(*c.expected)) : std::nullopt;
        EXPECT_EQ(run(c), expected) << c.what;
    }
}

TEST_F(HostLookupTree, ExistsSeesFilesAndDirectories) {
    // The names on disk are in mixed case and are asked for in upper or lower case, so the test
    // also covers matching without regard to case.
    fs::create_directories(root_ / "Dir");
    std::ofstream(root_ / "File.txt") << "x";
    FixedClock clock(0);
    // No drive is mapped, since the names below are relative and resolve against the root given as
    // the current directory.
    DosFs dos(root_.string(), DriveMap{}, clock);
    EXPECT_EQ(exists(dos, "FILE.TXT"), 1);
    EXPECT_EQ(exists(dos, "dir"), 1);
    EXPECT_EQ(exists(dos, "MISSING"), 0);
}

}  // namespace
}  // namespace marl
