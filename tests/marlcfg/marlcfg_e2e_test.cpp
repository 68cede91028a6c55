// The marlcfg binary on real directory trees: imports, exports and refusals, compared byte for
// byte.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/records/host_records.h"
#include "tests/marlcfg/marlcfg_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using marl::test::read_file;
using marl::test::write_file;
using marl::test::kExample;
using marl::test::MarlcfgTest;
using marl::test::snapshot;
using marl::test::ToolRun;

// Runs marlcfg as a child process in a temporary root that each test gets afresh, then judges it
// by exit status, captured output and the files left behind. Paths on the command line are
// relative to that root, while paths inside a document are relative to the node directory, so
// '../files/' of root/node is root/files. Binary files are checked at literal offsets through
// u16_at, which joins two bytes low byte first (E7 03 gives 999) and goes through unsigned char so
// that bytes from 0x80 up are not sign-extended. Refusals are proved by comparing snapshots, or by
// the absence of what an import would have made.
std::uint16_t u16_at(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

const char* const kNodeFiles[] = {"DIR.TIC", "NODES.TIC", "AREAS.TIC"};

// Goes round twice: example to node a, a to text, text to node b, b to text again. Equal files
// show that the export loses nothing the import needs, and equal texts show that the export is
// stable.
TEST_F(MarlcfgTest, ExampleImportsExportsAndReimportsToTheSameBytes) {
    import_example("a");
    const ToolRun first = marlcfg({"export", "a", "--host", "host"});
    ASSERT_EQ(first.status, 0) << first.err;
    write_file(root_ / "a.toml", first.out);

    // The second import gets a host directory of its own; with "host" again, the comparison of the
    // host files below would set each file against itself.
    ASSERT_EQ(marlcfg({"import", "a.toml", "b", "--host", "host2"}).status, 0);
    for (const char* name : kNodeFiles) {
        EXPECT_EQ(read_file(root_ / "b" / name), read_file(root_ / "a" / name)) << name;
    }
    for (const char* name : {"CONFIG.IVR", "CONSTANT.IVR", "FILES.IVR", "FILEPATH.IVR"}) {
        EXPECT_EQ(read_file(root_ / "host2" / name), read_file(root_ / "host" / name)) << name;
    }
    const ToolRun second = marlcfg({"export", "b", "--host", "host2"});
    EXPECT_EQ(second.out, first.out);

    // The example's fields at their offsets, read without the project's decoders.
    const std::string nodes = read_file(root_ / "a/NODES.TIC");
    // The table has a fixed size whatever the number of nodes: 128 slots of 25 bytes make 3200.
    // Node n starts at (n - 1) * 25.
    ASSERT_EQ(nodes.size(), 3200u);
    EXPECT_EQ(u16_at(nodes, 0), 2);             // node 1: 2:250/1
    EXPECT_EQ(u16_at(nodes, 2), 250);
    EXPECT_EQ(u16_at(nodes, 4), 1);
    EXPECT_EQ(u16_at(nodes, 12), 999);          // own address 2:250/999
    // The explicit length keeps the terminating NUL in the expected string, so a longer name that
    // merely begins with ORBIT would fail.
    EXPECT_EQ(nodes.substr(16, 6), std::string("ORBIT\0", 6));
    // Node 6 starts at 5 * 25 = 125, and the point number is the fourth 16-bit field of its
    // address, at 125 + 6 = 131.
    EXPECT_EQ(u16_at(nodes, 5 * 25 + 6), 1);    // node 6 is the point 2:250/999.1
    // The example ends at node 6, so the 3050 bytes of slots 7 to 128 must be zero.
    EXPECT_EQ(nodes.substr(6 * 25), std::string(3200 - 6 * 25, '\0'));

    const std::string areas = read_file(root_ / "a/AREAS.TIC");
    // Unlike the node table, this file grows with its contents: one record of 201 bytes per area,
    // so the areas start at 0, 201 and 402.
    ASSERT_EQ(areas.size(), 3u * 201);
    EXPECT_EQ(u16_at(areas, 0), 1);                           // NASA: host area 1
    EXPECT_EQ(u16_at(areas, 2), 1);                           // file path 1
    EXPECT_EQ(areas.substr(4, 5), std::string("NASA\0", 5));
    EXPECT_EQ(areas.substr(13, 15), std::string("../files/nasa/\0", 15));
    EXPECT_EQ(areas.substr(74, 21), std::string("NASA news and images\0", 21));
    // Node n is bit (n - 1) % 8 of byte (n - 1) / 8 in each link set. Nodes 1, 2, 3 and 6 give
    // 0x01 + 0x02 + 0x04 + 0x20 = 0x27, all in the first byte of the set.
    EXPECT_EQ(areas[105], 0x27);  // linked: nodes 1, 2, 3 and 6
    EXPECT_EQ(areas[121], 0x04);  // crash: node 3
    EXPECT_EQ(areas[153], 0x01);  // receive: node 1
    EXPECT_EQ(areas[169], 0x26);  // send: nodes 2, 3 and 6
    EXPECT_EQ(u16_at(areas, 201), 101);                       // FSX_INFO: host area 101
    EXPECT_EQ(u16_at(areas, 402), 0);                         // LOCAL: no host area ...
    EXPECT_EQ(areas.substr(402 + 74, 5), std::string("NONE\0", 5));  // ... so "NONE"

    EXPECT_TRUE(fs::is_directory(root_ / "a/DUPES"));
    EXPECT_TRUE(fs::is_directory(root_ / "a/HOLD"));
}

TEST_F(MarlcfgTest, BadDocumentNamesLineAndFieldAndWritesNothing) {
    import_example();
    const auto before = snapshot(root_);
    std::string text = read_file(kExample);
    const std::size_t at = text.find("tag = \"FSX_INFO\"");
    ASSERT_NE(at, std::string::npos);
    // A line number is one more than the newlines before the position. It is computed from the
    // text so that the test still holds when lines are added to the example above this tag.
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
    // The 16 characters replaced are the whole assignment, from the t of tag to the closing quote.
    // The new tag has 13 characters, which is the count the message must give.
    text.replace(at, 16, "tag = \"FSX_INFO_LONG\"");
    write_file(root_ / "bad.toml", text);
    // Taken after bad.toml is written, so that the comparison after the run can demand full
    // equality. The run has --host and --mkdirs, so a stray host file or directory would show as
    // well.
    const auto with_bad_file = snapshot(root_);

    const ToolRun run = marlcfg({"import", "bad.toml", "node", "--host", "host", "--mkdirs"});
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("bad.toml:" + std::to_string(line) +
                                   ": [[area]] #2: tag: too long (13 characters, at most 8)"));
    EXPECT_THAT(run.err, HasSubstr("nothing written"));
    EXPECT_EQ(snapshot(root_), with_bad_file);  // not one file or directory more or changed
    // Checks the setup itself: bad.toml is the one entry added between the two snapshots.
    EXPECT_EQ(before.size() + 1, with_bad_file.size());
}

TEST_F(MarlcfgTest, SettingsAreWrittenAsMarlockTomlOnlyWhenTheDocumentHasThem) {
    const std::string plain = "[dirs]\nmail = 'm/'\ninbound = 'i/'\n";
    write_file(root_ / "plain.toml", plain);
    // This run must come first, while the node has no marlock.toml; the later imports of the same
    // document find one and have to leave it alone.
    ASSERT_EQ(marlcfg({"import", "plain.toml", "node"}).status, 0);
    EXPECT_FALSE(fs::exists(root_ / "node" / "marlock.toml"));
    EXPECT_THAT(marlcfg({"export", "node"}).out, ::testing::Not(HasSubstr("[outbound]")));

    write_file(root_ / "bso.toml", plain + "[outbound]\nmode = 'both'\nbso = '../outb'\nzone = 2\n");
    ASSERT_EQ(marlcfg({"import", "bso.toml", "node"}).status, 0);
    // The document has single quotes and the file double ones: the settings are parsed and written
    // out anew, not copied as text.
    EXPECT_EQ(read_file(root_ / "node" / "marlock.toml"),
              "[outbound]\nmode = \"both\"\nbso = \"../outb\"\nzone = 2\n");
    const ToolRun exported = marlcfg({"export", "node"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_THAT(exported.out, HasSubstr("[outbound]\nmode = \"both\"\nbso = \"../outb\"\n"));

    // A document without settings leaves the file as it is.
    ASSERT_EQ(marlcfg({"import", "plain.toml", "node"}).status, 0);
    EXPECT_TRUE(fs::exists(root_ / "node" / "marlock.toml"));

    // A node whose marlock.toml is wrong cannot be exported: the fault is named.
    write_file(root_ / "node" / "marlock.toml", "[outbound]\nmode = 'bsx'\n");
    const ToolRun refused = marlcfg({"export", "node"});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.err, HasSubstr("marlock.toml:2: [outbound] mode: must be"));
}

// The document is valid and only the file system stands in the way, so this covers a failure after
// parsing. The area directory has to be attempted before any node file is replaced, or the old
// configuration would be lost to a failed import.
TEST_F(MarlcfgTest, FailureBeforeTheNodeFilesLeavesThemUntouched) {
    import_example();
    const auto before = snapshot(root_ / "node");
    // Seen from root/node, '../files/one/' is root/files/one, which cannot be created while
    // root/files is a regular file.
    write_file(root_ / "files", "a file where an area directory should go");
    write_file(root_ / "other.toml", "[dirs]\nmail = '../mail/'\ninbound = '../in/'\n[[area]]\n"
                                     "tag = 'ONE'\ndirectory = '../files/one/'\n");
    const ToolRun run = marlcfg({"import", "other.toml", "node", "--mkdirs"});
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("cannot create directory ../files/one/"));
    EXPECT_EQ(snapshot(root_ / "node"), before);
}

TEST_F(MarlcfgTest, HostFilesDecodeBackAndAreaGroupsExist) {
    import_example();
    const std::string config = read_file(root_ / "host/CONFIG.IVR");
    ASSERT_EQ(config.size(), marl::ConfigRecord::kSize);
    // The span only views the string's bytes. A temporary passed to it lasts until the end of the
    // full expression, so the decoding has to happen within that same expression, as it does in
    // name_of.
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    const auto record = marl::ConfigRecord::decode(bytes(config));
    EXPECT_EQ(record.FilePath, "../host/files/");
    EXPECT_EQ(record.FastIndexPath, "../host/files/");

    const std::string constant = read_file(root_ / "host/CONSTANT.IVR");
    ASSERT_EQ(constant.size(), marl::ConstantFileRecord::kSize);
    // The highest host area number in the example, not the number of areas: NASA is 1 and FSX_INFO
    // is 101. The next check reads the same value from the raw bytes, without the decoder.
    EXPECT_EQ(marl::ConstantFileRecord::decode(bytes(constant)).MaxFile, 101);
    EXPECT_EQ(u16_at(constant, 161), 101);

    const std::string files = read_file(root_ / "host/FILES.IVR");
    // Host area n has record n - 1, and the file reaches up to the highest number in use. Hence
    // 101 records for two host areas, with the unused ones between them, such as index 50 for area
    // 51, left without a name.
    ASSERT_EQ(files.size(), 101u * marl::FilesIvrRecord::kSize);
    const auto name_of = [&](std::size_t n) {
        return marl::FilesIvrRecord::decode(bytes(files.substr(n * 128, 128))).Name;
    };
    EXPECT_EQ(name_of(0), "NASA news and images");
    EXPECT_EQ(name_of(50), "");
    EXPECT_EQ(name_of(100), "fsxNet information");

    const std::string paths = read_file(root_ / "host/FILEPATH.IVR");
    ASSERT_EQ(paths.size(), 2u * marl::FilePathRecord::kSize);
    // The second record starts at byte 256 and belongs to file path 2, the directory of FSX_INFO.
    EXPECT_EQ(marl::FilePathRecord::decode(bytes(paths.substr(256))).FilePath, "../files/fsx/");

    // The file base is relative to the node directory, where the processor runs.
    EXPECT_TRUE(fs::is_directory(root_ / "host/files/AREA1"));
    // AREA2 goes with the second file path; the example's host areas are numbered 1 and 101.
    EXPECT_TRUE(fs::is_directory(root_ / "host/files/AREA2"));
    EXPECT_FALSE(fs::exists(root_ / "host/files/AREA3"));
    EXPECT_FALSE(fs::exists(root_ / "files"));  // area directories only with --mkdirs
}

// The node directory lies one level down and its parent does not exist yet, so the import has to
// create the whole chain. From demo/node, '../files/nasa/' comes out as demo/files/nasa.
TEST_F(MarlcfgTest, MkdirsCreatesTheDirectoriesTheNodeNames) {
    const ToolRun run = marlcfg({"import", kExample, "demo/node", "--mkdirs"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* dir : {"demo/netmail", "demo/inbound", "demo/files/nasa", "demo/files/fsx",
                            "demo/files/local", "demo/node/DUPES", "demo/node/HOLD"}) {
        EXPECT_TRUE(fs::is_directory(root_ / dir)) << dir;
    }
    EXPECT_FALSE(fs::exists(root_ / "demo/host"));  // no --host: no host files
}

TEST_F(MarlcfgTest, RefusalsExitNonZeroWithAReason) {
    write_file(root_ / "nohost.toml", "[dirs]\nmail = 'm/'\ninbound = 'i/'\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Usage: marlcfg"},
        {{"import"}, "FILE is required"},
        {{"import", "missing.toml", "node"}, "cannot read missing.toml"},
        {{"import", "nohost.toml", "node", "--host", "host"}, "no [host] section"},
        {{"export", "empty"}, "cannot read DIR.TIC"},
        {{"export", "node", "--host", "nowhere"}, "cannot read the host files"},
        {{"frobnicate"}, "subcommand"},
    };
    // With the directory present, the export gets as far as looking for DIR.TIC, which is the
    // refusal this case is about.
    fs::create_directory(root_ / "empty");
    for (const auto& c : cases) {
        // The case about missing host files needs a node that can be read, so one is imported just
        // before it. That import also shows that nohost.toml is valid without --host. The size is
        // tested first because some cases have fewer than two arguments.
        if (c.args.size() > 1 && c.args[1] == "node" && c.args[0] == "export") {
            ASSERT_EQ(marlcfg({"import", "nohost.toml", "node"}).status, 0);
        }
        const ToolRun run = marlcfg(c.args);
        EXPECT_NE(run.status, 0) << c.message;
        // Both streams are searched, so the table need not say which of them carries a given
        // message.
        EXPECT_THAT(run.err + run.out, HasSubstr(c.message));
    }
    EXPECT_FALSE(fs::exists(root_ / "host"));  // the refused --host import wrote nothing
}

// The new document is smaller than the example and uses only the last node slot, so anything left
// over from the six old nodes or the three old areas would show up.
TEST_F(MarlcfgTest, ImportReplacesAnExistingConfiguration) {
    import_example();
    write_file(root_ / "small.toml",
               "[dirs]\nmail = 'm/'\ninbound = 'i/'\n[[node]]\nnumber = 128\n"
               "address = '1:2/3.4'\nown_address = '1:2/5'\n[[area]]\ntag = 'ONE'\n"
               "directory = 'one'\nlinks = [{ node = 128, send = true }]\n");
    const ToolRun run = marlcfg({"import", "small.toml", "node"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string areas = read_file(root_ / "node/AREAS.TIC");
    ASSERT_EQ(areas.size(), 201u);
    EXPECT_EQ(areas.substr(13, 5), std::string("one\\\0", 5));  // DOS convention: '\' added
    // Node 128 is bit 127 % 8 = 7 of byte 127 / 8 = 15, hence 0x80. The cast is needed because a
    // signed char holding 0x80 is -128 and would not compare equal.
    EXPECT_EQ(static_cast<unsigned char>(areas[105 + 15]), 0x80u);  // node 128: last bit
    const std::string nodes = read_file(root_ / "node/NODES.TIC");
    // Slots 1 to 127 must be zero again, which proves that the table was rebuilt and not merged
    // with the old one.
    EXPECT_EQ(nodes.substr(0, 127 * 25), std::string(127 * 25, '\0'));
    EXPECT_EQ(u16_at(nodes, 127 * 25 + 6), 4);
    // Nothing but the three files, the two directories and the node's LOCKS (the import holds
    // the configuration's lock) in the node directory, and the example's marlock.toml, which a
    // document without settings leaves as it is.
    const auto names = marl::test::names_in(root_ / "node", marl::test::Listing::AllEntries);
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("AREAS.TIC", "NODES.TIC", "DIR.TIC",
                                                       "DUPES", "HOLD", "LOCKS", "marlock.toml"));
}

// A FILE of "-" means standard input. The size of three area records shows that the whole document
// arrived.
TEST_F(MarlcfgTest, ReadsTheDocumentFromStandardInput) {
    write_file(root_ / "in.toml", read_file(kExample));
    const ToolRun run = marlcfg({"import", "-", "node"}, "in.toml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(root_ / "node/AREAS.TIC").size(), 3u * 201);
}

}  // namespace

namespace {

// A node without the BBS: its document says so in [host] and has no BBS data.
const char* const kWithoutBbs = R"(# Node configuration (DIR.TIC, NODES.TIC, AREAS.TIC).

[dirs]
mail = '/srv/fido/mail/'
inbound = '/srv/fido/in/'

[[node]]
number = 1
address = '2:250/1.0'
own_address = '2:250/999.0'
password = 'ORBIT'

[[area]]
tag = 'LOCAL'
directory = '/srv/files/local/'
host_area = 0
file_path = 0
links = [
  { node = 1, receive = true },
]

# The node runs without the BBS: every area is listed in its FILES.BBS.
[host]
bbs = "none"
)";

// The passwords are the node's user's only, whatever the umask: NODES.TIC and marlock.toml are
// written 0600 (also over wider files), the node's own directories are 0700.
TEST_F(MarlcfgTest, ImportWritesTheSecretsForTheNodesUserOnly) {
    write_file(root_ / "none.toml", kWithoutBbs);
    fs::create_directories(root_ / "node");
    // NODES.TIC exists beforehand with a wider mode and marlock.toml does not, so both paths are
    // covered: narrowing an old file and creating a new one.
    write_file(root_ / "node" / "NODES.TIC", "");
    fs::permissions(root_ / "node" / "NODES.TIC", fs::perms(0644));
    // The child inherits this mask. Under 022 a plainly created file would be 0644 and a directory
    // 0755, so the narrower modes must come from marlcfg itself. The old mask is restored before
    // the ASSERT, which returns from the test when it fails.
    const mode_t old_mask = ::umask(022);
    const ToolRun import = marlcfg({"import", "none.toml", "-c", "node"});
    ::umask(old_mask);
    ASSERT_EQ(import.status, 0) << import.err;
    const auto mode = [&](const char* name) {
        return static_cast<unsigned>(fs::status(root_ / "node" / name).permissions());
    };
    EXPECT_EQ(mode("NODES.TIC"), 0600u);
    EXPECT_EQ(mode("marlock.toml"), 0600u);
    for (const char* dir : {"DUPES", "HOLD", "LOCKS"}) EXPECT_EQ(mode(dir), 0700u) << dir;
}

TEST_F(MarlcfgTest, ANodeWithoutTheBbsImportsToTheSettingsFileAndExportsBack) {
    write_file(root_ / "none.toml", kWithoutBbs);
    // -c names the node directory as DIR does.
    const ToolRun import = marlcfg({"import", "none.toml", "-c", "node"});
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(read_file(root_ / "node" / "marlock.toml"), "[host]\nbbs = \"none\"\n");
    // LOCKS is there because the import takes the configuration's lock, and marlock.toml because
    // bbs is kept in it and not in the three TIC files.
    EXPECT_EQ(marl::test::names_in(root_ / "node", marl::test::Listing::AllEntries),
              (std::vector<std::string>{"AREAS.TIC", "DIR.TIC", "DUPES", "HOLD", "LOCKS",
                                        "NODES.TIC", "marlock.toml"}));
    const ToolRun exported = marlcfg({"export", "--config", "node"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The whole text is compared, so kWithoutBbs has to stay exactly in the exporter's own form:
    // its comments, single quotes, order of keys, and a point number even when it is 0.
    EXPECT_EQ(exported.out, kWithoutBbs);
    // The node has no host files to give.
    const ToolRun host = marlcfg({"export", "node", "--host", "host"});
    EXPECT_EQ(host.status, 1);
    EXPECT_THAT(host.err, HasSubstr("runs without the BBS"));

    // The settings of a marlock.toml already there are kept; bbs follows the document.
    write_file(root_ / "node" / "marlock.toml", "[inbound]\nbde_grace_hours = 6\n");
    ASSERT_EQ(marlcfg({"import", "none.toml", "node"}).status, 0);
    EXPECT_EQ(read_file(root_ / "node" / "marlock.toml"),
              "[host]\nbbs = \"none\"\n\n[inbound]\nbde_grace_hours = 6\n");
}

TEST_F(MarlcfgTest, ANodeWithoutTheBbsTakesNoBbsDataAndNoHostArea) {
    struct Case {
        const char* what;
        std::string from, to;
        std::string problem;
    };
    // Each case makes one change to the valid document, so the problem named can only come from
    // that change. The text in `from` must occur in kWithoutBbs: otherwise find returns npos and
    // replace throws.
    const std::vector<Case> cases = {
        {"a host area", "host_area = 0\n", "host_area = 3\nhost_area_name = 'Uploads'\n",
         "host_area: the node runs without the BBS ([host] bbs = \"none\")"},
        {"BBS data", "bbs = \"none\"\n", "bbs = \"none\"\nfile_base = \"/srv/bbs/\"\n",
         "file_base: given with bbs = \"none\""},
        {"an unknown BBS", "bbs = \"none\"\n", "bbs = \"other\"\n",
         "[host] bbs: must be \"ivora\" or \"none\", not \"other\""},
    };
    for (const Case& c : cases) {
        std::string text = kWithoutBbs;
        text.replace(text.find(c.from), c.from.size(), c.to);
        write_file(root_ / "bad.toml", text);
        const ToolRun run = marlcfg({"import", "bad.toml", "node"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_THAT(run.err, HasSubstr(c.problem)) << c.what << run.err;
        // The root is shared by all the cases, so this also relies on the earlier ones having
        // created nothing.
        EXPECT_FALSE(fs::exists(root_ / "node")) << c.what;
    }
}

}  // namespace
