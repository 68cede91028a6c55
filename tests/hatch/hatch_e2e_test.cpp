// `marlpost hatch` run as a real program on real trees: it writes what the form's F6 writes for
// the same input, byte for byte; it refuses what cannot be hatched with one line, its exit
// status and nothing written; it refuses a file already recorded unless forced; --dry-run
// writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "hatch/hatch_fields.h"
#include "tests/hatch/hatch_node.h"
#include "tests/support/crc_hex.h"
#include "tests/support/second_user.h"
#include "tests/support/test_files.h"

namespace marl::e2e {
namespace {

namespace fsys = std::filesystem;
using namespace std::string_literals;

std::vector<std::string> hatch_args(const std::string& area, const std::string& file,
                                    const std::string& desc) {
    return {"hatch", "--area", area, "--file", file, "--desc", desc};
}

std::string numbered(const std::string& text, const std::string& sent_lines) {
    return with_tic_names_numbered({{"", text}}, sent_lines).at("");
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The same input typed into the form and given on the command line gives the same files.
TEST(MarlpostHatch, WritesWhatTheFormWritesForTheSameInput) {
    const std::string desc80 = "Nodediff for Zone 2, day 052: " + std::string(50, 'x');
    const struct {
        const char* what;
        const char* typed_area;  // as typed: the form and the command line upper-case it
        const char* area;
        const char* on_disk;     // the file's name in F/
        const char* typed_name;  // after the area's directory F\ (the form fills that in)
        std::string desc;
        const char* replaces;    // nullptr: no --replaces at all
        bool from_elsewhere;     // run in / with -c naming the tree
        std::size_t nodes_sent;
    } cases[] = {
        {"mixed link flags", "mixed", "MIXED", "nodelist.z52", "nodelist.z52", "Nodelist, day 052",
         "nodelist.z45", false, 4},
        {"a point", "Point", "POINT", "NEWS.TXT", "news.txt", "News of the net", "", false, 2},
        {"another zone", "ZONE", "ZONE", "diff.a52", "DIFF.A52", desc80, nullptr, true, 2},
        {"a long file name", "MIXED", "MIXED", "A_LONGER_NAME_19.ZIP", "a_longer_name_19.zip",
         "Long name", "old.zip", false, 4},
    };
    HatchNode node;
    for (const auto& c : cases) {
        node.files = {{"F/"s + c.on_disk, "contents of "s + c.what}};
        node.reset();
        std::vector<std::string> args = hatch_args(c.typed_area, "F\\"s + c.typed_name, c.desc);
        if (c.replaces != nullptr) {
            args.push_back("--replaces");
            args.push_back(c.replaces);
        }
        fsys::path cwd;
        if (c.from_elsewhere) {
            args.insert(args.begin(), {"-c", node.root().string()});
            cwd = "/";
        }
        const test::ProgramRun run = node.run(args, cwd);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(count_of(run.out, "Sent "), c.nodes_sent) << run.out;
        EXPECT_EQ(run.out.substr(run.out.rfind("Hatched ")),
                  "Hatched "s + field_text(FormField::File, c.typed_name) + " into " + c.area + " for " +
                      std::to_string(c.nodes_sent) + " nodes\n")
            << c.what;
        const Snapshot cli = node.snapshot();
        const std::vector<std::string> tics = test::names_in(node.root() / "HOLD");
        ASSERT_EQ(tics.size(), c.nodes_sent) << c.what;
        const std::string tic = node.read("HOLD/" + tics[0]);

        node.reset();
        const std::string form_log =
            node.form_hatch(path_time(tic), c.typed_area, c.typed_name, c.desc,
                            c.replaces != nullptr ? c.replaces : "");
        const Snapshot form = node.snapshot();

        EXPECT_EQ(differences(with_tic_names_numbered(cli, run.out),
                              with_tic_names_numbered(form, form_log)),
                  "")
            << c.what;
        EXPECT_EQ(cli.size(), form.size());
        EXPECT_EQ(numbered(run.out, run.out), numbered(form_log, form_log)) << c.what;
    }
    // The long name is written whole into the TIC; the duplicate record keeps its 12 columns.
    const std::vector<std::string> tics = test::names_in(node.root() / "HOLD");
    ASSERT_FALSE(tics.empty());
    EXPECT_NE(node.read("HOLD/" + tics[0]).find("\r\nFile A_LONGER_NAME_19.ZIP\r\n"), std::string::npos);
    std::string crc = test::crc_hex("contents of a long file name");
    crc.erase(0, std::min(crc.find_first_not_of('0'), crc.size() - 1));
    EXPECT_EQ(node.read("DUPES/MIXED.DUP"),
              "A_LONGER_NAM " + std::string(8 - crc.size(), ' ') + crc + "\0"s);
}

// A hatched TIC carries the file's size beside its CRC, and is addressed to its node.
TEST(MarlpostHatch, TheTicCarriesTheFilesSizeAndItsReceiver) {
    HatchNode node;
    node.files = {{"F/nodelist.z52", "x31"}};  // 3 bytes, CRC-32 001685F0h
    node.reset();
    const test::ProgramRun run = node.run(hatch_args("ZONE", "F\\nodelist.z52", "Nodelist"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> tics = test::names_in(node.root() / "HOLD");
    ASSERT_EQ(tics.size(), 2u);
    std::string receivers;
    for (const std::string& name : tics) {
        const std::string tic = node.read("HOLD/" + name);
        EXPECT_NE(tic.find("\r\nCRC 1685F0\r\nSize 3\r\n"), std::string::npos) << tic;
        const std::size_t to = tic.find("\r\nTo ");
        ASSERT_NE(to, std::string::npos) << tic;
        receivers += tic.substr(to + 2, tic.find("\r\n", to + 2) - to - 2) + "\n";
    }
    EXPECT_TRUE(receivers == "To 1:100/7\nTo 2:250/101\n" || receivers == "To 2:250/101\nTo 1:100/7\n")
        << receivers;
}

// Each refusal: exactly one line on standard error, nothing on standard output, its exit
// status, and the tree as it was (a start-up failure gives its detail on the lines after).
TEST(MarlpostHatch, RefusalsSayWhyAndWriteNothing) {
    HatchNode node;
    node.files = {{"F/nodelist.z52", "weekly list"}, {"F/locked.zip", "secret"}};
    node.reset();
    fsys::permissions(node.root() / "F" / "locked.zip", fsys::perms::none);
    const std::string root = node.root().string();
    const bool root_user = ::geteuid() == 0;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> setup;
        std::string err;
        int status;
        bool as_nobody;
    } cases[] = {
        {"unknown area", hatch_args("NOPE", "F\\NODELIST.Z52", "d"), [] {},
         "marlpost: unknown area NOPE: no such tag in AREAS.TIC\n", 1, false},
        {"missing file", hatch_args("MIXED", "F\\NONE.ZIP", "d"), [] {},
         "marlpost: cannot hatch " + root + "/F/NONE.ZIP: no such file\n", 1, false},
        {"no file", hatch_args("MIXED", "", "d"), [] {}, "marlpost: cannot hatch: no file named\n", 1,
         false},
        {"a directory", hatch_args("MIXED", "F\\", "d"), [] {},
         "marlpost: cannot hatch " + root + "/F/: it is a directory\n", 1, false},
        {"a wildcard", hatch_args("MIXED", "F\\*.Z52", "d"), [] {},
         "marlpost: cannot hatch " + root + "/F/*.Z52: a wildcard names no single file\n", 1, false},
        {"unreadable", hatch_args("MIXED", "F\\LOCKED.ZIP", "d"), [] {},
         "marlpost: cannot hatch " + root + "/F/locked.zip: permission denied\n", 1, root_user},
        {"no node linked for sending", hatch_args("EMPTY", "F\\NODELIST.Z52", "d"), [] {},
         "marlpost: no node of area EMPTY is linked for sending: nothing hatched\n", 1, false},
        {"no DIR.TIC", hatch_args("MIXED", "F\\NODELIST.Z52", "d"),
         [&] { fsys::remove(node.root() / "DIR.TIC"); },
         "Unable to open DIR.TIC\n  cannot open " + root + "/DIR.TIC: No such file or directory\n"
         "  AREAS.TIC, NODES.TIC and DIR.TIC are taken from the configuration directory " + root +
             "\n  (marlset or marlcfg import creates them; --config DIR names another directory)\n",
         1, false},
        {"no configuration directory", {"-c", root + "/NOWHERE", "hatch", "--area", "MIXED", "--file",
                                        "F\\NODELIST.Z52", "--desc", "d"}, [] {},
         "Unable to use the configuration directory " + root + "/NOWHERE: No such file or directory\n",
         1, false},
        {"area too long", hatch_args("MIXEDAREA", "F\\NODELIST.Z52", "d"), [] {},
         "marlpost: --area is 9 characters long; the field holds 8\n", 2, false},
        {"line end in the description", hatch_args("MIXED", "F\\NODELIST.Z52", "d\r\nPw X"), [] {},
         "marlpost: --desc holds the character 0Dh at position 2; the field takes 20h-7Eh only\n", 2,
         false},
    };
    for (const auto& c : cases) {
        node.reset();
        fsys::permissions(node.root() / "F" / "locked.zip", fsys::perms::none);
        c.setup();
        const Snapshot before = node.snapshot();
        const test::ProgramRun run = node.run(c.args, {}, c.as_nobody);
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(differences(before, node.snapshot()), "") << c.what;
    }
}

// A cron job run twice sends once: the second run finds the file name and CRC in the area's
// duplicates, however the record spells the CRC; --force hatches it again.
TEST(MarlpostHatch, AlreadyRecordedFileIsRefusedUnlessForced) {
    HatchNode node;
    node.files = {{"F/nodelist.z52", "x31"}};  // CRC-32 001685F0h
    node.reset();
    const std::vector<std::string> args = hatch_args("MIXED", "F\\nodelist.z52", "Nodelist");

    const test::ProgramRun first = node.run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(node.read("DUPES/MIXED.DUP"), "NODELIST.Z52   1685F0\0"s);

    const std::string refusal =
        "marlpost: NODELIST.Z52 with CRC 1685F0 is already in DUPES\\MIXED.DUP: not hatched again "
        "(--force hatches it)\n";
    // The CRC as a value: leading zeros or not, either case, and text after the digits (a record
    // of a TIC whose CRC line went on after them) are one CRC.
    for (const std::string& records : {"NODELIST.Z52 1685F0 X\0"s, "NODELIST.Z52   1685F0\0"s,
                                       "nodelist.z52 001685f0\0"s}) {
        node.write("DUPES/MIXED.DUP", "     FOO.ZIP   1685F0\0"s + records);
        const Snapshot before = node.snapshot();
        const test::ProgramRun again = node.run(args);
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, refusal);
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(differences(before, node.snapshot()), "");
    }

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const test::ProgramRun third = node.run(forced);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(count_of(third.out, "Sent "), 4u);
    EXPECT_EQ(node.read("DUPES/MIXED.DUP"),
              "     FOO.ZIP   1685F0\0nodelist.z52 001685f0\0NODELIST.Z52   1685F0\0"s);
    EXPECT_EQ(test::names_in(node.root() / "HOLD").size(), 8u);
    EXPECT_EQ(test::names_in(node.root() / "M").size(), 9u);
}

// Hatches of one file started at once: the duplicate check and the record are made under the
// area's lock, so one hatches and every other is refused as a duplicate of it.
TEST(MarlpostHatch, SimultaneousHatchesOfOneFileHatchItOnce) {
    HatchNode node;
    // An area of many nodes: each hatch takes a while between its check and its record.
    constexpr int kNodes = 120;
    TICAREA many;
    many.name.set("MANY");
    many.move.set("F\\");
    for (int slot = 7; slot < 7 + kNodes; ++slot) {
        node.nodes[static_cast<std::size_t>(slot)].to = {2, 251, static_cast<std::uint16_t>(slot), 0};
        node.nodes[static_cast<std::size_t>(slot)].from = {2, 250, 999, 0};
        many.nodes.set(slot, true);
        many.send.set(slot, true);
    }
    node.areas.push_back(many);
    node.files = {{"F/nodelist.z52", "x31"}};
    node.reset();
    const std::vector<std::string> args = hatch_args("MANY", "F\\nodelist.z52", "Nodelist");
    constexpr int kHatches = 8;
    std::vector<test::ProgramRun> runs(kHatches);
    std::vector<std::thread> started;
    for (int i = 0; i < kHatches; ++i) {
        started.emplace_back([&, i] { runs[i] = node.run(args); });
    }
    for (std::thread& t : started) t.join();
    int hatched = 0, refused = 0;
    for (const test::ProgramRun& run : runs) {
        if (run.status == 0) ++hatched;
        if (run.status == 1 && run.err.find("is already in DUPES\\MANY.DUP") != std::string::npos) {
            ++refused;
        }
    }
    EXPECT_EQ(hatched, 1);
    EXPECT_EQ(refused, kHatches - 1);
    EXPECT_EQ(node.read("DUPES/MANY.DUP"), "NODELIST.Z52   1685F0\0"s);
    EXPECT_EQ(test::names_in(node.root() / "HOLD").size(), std::size_t{kNodes});
}

TEST(MarlpostHatch, DryRunSaysWhatWouldBeSentAndWritesNothing) {
    HatchNode node;
    node.files = {{"F/nodelist.z52", "weekly list"}};
    node.reset();
    fsys::remove_all(node.root() / "HOLD");  // not even created
    const Snapshot before = node.snapshot();
    std::vector<std::string> args = hatch_args("MIXED", "F\\nodelist.z52", "Nodelist");
    args.push_back("--dry-run");
    const test::ProgramRun run = node.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Would send 2:250/101\n"
              "Would send 2:250/102\n"
              "Would send 2:250/104\n"
              "Would send 2:250/105\n"
              "Would hatch NODELIST.Z52 into MIXED for 4 nodes\n");
    EXPECT_EQ(differences(before, node.snapshot()), "");

    // A dry run makes the same checks.
    node.write("DUPES/MIXED.DUP", "NODELIST.Z52 " + std::string(8, ' ') + "\0"s);
    const test::ProgramRun unknown = node.run({"hatch", "--area", "NOPE", "--file", "F\\nodelist.z52",
                                               "--desc", "d", "--dry-run"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
}

// When no node could be sent the file, nothing is left behind and nothing recorded: the run can
// be repeated once the cause is mended.
TEST(MarlpostHatch, NoNodeSentLeavesNothingAndExits3) {
    HatchNode node;
    node.files = {{"F/nodelist.z52", "weekly list"}};
    node.reset();
    fsys::remove_all(node.root() / "M");
    const test::ProgramRun run = node.run(hatch_args("POINT", "F\\nodelist.z52", "Nodelist"));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out,
              "Hatched NODELIST.Z52 into POINT for 0 nodes; 2 nodes not sent: no such file or "
              "directory; no duplicate record\n");
    EXPECT_EQ(count_of(run.err, "marlpost: No netmail written for "), 2u) << run.err;
    EXPECT_EQ(count_of(run.err, "\n"), 2u) << run.err;
    EXPECT_TRUE(test::names_in(node.root() / "HOLD").empty());
    EXPECT_TRUE(test::names_in(node.root() / "DUPES").empty());

    fsys::create_directories(node.root() / "M");
    const test::ProgramRun retry = node.run(hatch_args("POINT", "F\\nodelist.z52", "Nodelist"));
    EXPECT_EQ(retry.status, 0) << retry.err;
    EXPECT_EQ(test::names_in(node.root() / "M"), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}


// Another local user who can write the directory of a hatched file (a shared upload directory,
// mode 1777): a link put in place of the file, or a file of that user's, is refused (the mailer
// would send whatever the name reaches when it sends); and once a file of ours is hatched, a
// link swapped in for its name changes nothing: the messages attach the spooled copy.
TEST(MarlpostHatch, ALinkOrAnotherUsersFileInASharedDirectoryIsNotSent) {
    test::SecondUser other;
    if (!other.made()) GTEST_SKIP() << other.why();
    HatchNode node;
    node.files = {{"private/key", "the node's secret"}, {"pub/nodelist.z52", "x31"}};
    node.reset();
    fsys::permissions(node.root() / "private", fsys::perms::owner_all);
    fsys::permissions(node.root() / "pub", fsys::perms(01777));
    const std::string pub = (node.root() / "pub").string();
    const std::string key = (node.root() / "private" / "key").string();

    ASSERT_EQ(other.run("ln -s " + key + " " + pub + "/link.z52"), 0);
    ASSERT_EQ(other.run("printf mine > " + pub + "/theirs.z52"), 0);
    const struct { const char* file; const char* cause; } refused[] = {
        {"link.z52", "it is a symbolic link (--follow hatches the file it names)"},
        {"theirs.z52", "it belongs to another user (uid "},
    };
    for (const auto& c : refused) {
        const Snapshot before = node.snapshot();
        const test::ProgramRun run = node.run(hatch_args("MIXED", pub + "/" + c.file, "Nodelist"));
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(differences(before, node.snapshot()), "") << c.file;
    }

    const test::ProgramRun hatched =
        node.run(hatch_args("MIXED", pub + "/nodelist.z52", "Nodelist"));
    ASSERT_EQ(hatched.status, 0) << hatched.err;
    // The name is swapped for a link to the private file before the mailer sends.
    fsys::remove(node.root() / "pub" / "nodelist.z52");
    ASSERT_EQ(other.run("ln -s " + key + " " + pub + "/nodelist.z52"), 0);
    const std::string spooled = (node.root() / "S" / "nodelist.z52").string();
    EXPECT_EQ(node.read("S/nodelist.z52"), "x31");
    for (const std::string& name : test::names_in(node.root() / "M")) {
        if (name == "41.MSG") continue;
        const std::string message = node.read("M/" + name);
        EXPECT_EQ(std::string(message.c_str() + 72).rfind(spooled + " ", 0), 0u) << name;
    }
}

}  // namespace
}  // namespace marl::e2e
