/*
 * Checks that a TOML configuration turns into the expected records, that exporting and importing
 * again gives the same ones, and that mistakes are reported with their line and field. Several
 * tests build on kDocument, a sample that passes: the import test reads it, the export tests
 * format the records it gives, some after changing them, and the error test swaps out one line at
 * a time. Adding or removing a line in kDocument therefore shifts the numbers in the error table.
 * The file-path and group-name functions are tested directly at the end.
 */
#include "tools/marlcfg/config_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/records/config_files.h"

namespace marl::cfg {
namespace {

using ::testing::HasSubstr;

// A node with every kind of field; line numbers matter to the error tests below.
constexpr std::string_view kDocument = R"([dirs]
mail = '/srv/fido/netmail'
inbound = 'C:\FIDO\IN'

[[node]]
number = 1
address = "2:250/1"
own_address = "2:250/999.0"
password = "secret"

[[node]]
number = 10
address = "2:250/999.1"
own_address = "2:250/999"

[[area]]
tag = "nasa"
directory = 'C:\FILES\NASA'
host_area = 1
links = [
  { node = 1, receive = true },
  { node = 10, send = true, crash = true },
]

[[area]]
tag = "LOCAL"
directory = "../files/local"
links = [ { node = 10, send = true, direct = true, hold = true } ]

[host]
file_base = 'C:\IVORA\FILES'
fast_index = 'C:\IVORA\FILES\'
file_paths = ['C:\DL\', 'C:\FILES\NASA\', 'C:\FILES\OTHER\']

[host.areas]
1 = "NASA Images"
101 = "fsxNet info"
)";

// EXPECT is used because the fatal ASSERT form cannot stand in a function that returns a value.
// After a failure the messages are printed and the caller goes on with a default document.
ConfigDocument parse_ok(std::string_view text) {
    auto parsed = parse_config_document(text, "node.toml");
    EXPECT_TRUE(parsed.is_ok()) << parsed.status().message();
    return parsed.is_ok() ? std::move(parsed).value() : ConfigDocument{};
}

TEST(ConfigDocument, ImportAppliesTheEditorsConventions) {
    const ConfigDocument config = parse_ok(kDocument);
    // The added separator follows the style of the path: the first gets a slash, the DOS one a
    // backslash.
    EXPECT_EQ(config.dir.mail.str(), "/srv/fido/netmail/");
    EXPECT_EQ(config.dir.file.str(), "C:\\FIDO\\IN\\");

    // The fourth number is the point. An address without one reads as 0, just like the explicit .0
    // in own_address.
    EXPECT_EQ(config.nodes[0].to, (NetRecord{2, 250, 1, 0}));
    EXPECT_EQ(config.nodes[0].from, (NetRecord{2, 250, 999, 0}));
    EXPECT_EQ(config.nodes[0].password.str(), "SECRET");
    EXPECT_EQ(config.nodes[9].to, (NetRecord{2, 250, 999, 1}));
    EXPECT_EQ(config.nodes[9].password.str(), "");
    // These are the neighbours of the two slots in use and the last slot; storing node 1 or 10 at
    // its number instead of one below would show up here.
    for (std::size_t k : {1u, 8u, 10u, 127u}) EXPECT_EQ(config.nodes[k], TICNODE{}) << k;

    ASSERT_EQ(config.areas.size(), 2u);
    const TICAREA& nasa = config.areas[0];
    EXPECT_EQ(nasa.name.str(), "NASA");
    EXPECT_EQ(nasa.move.str(), "C:\\FILES\\NASA\\");
    EXPECT_EQ(nasa.num, 1);
    EXPECT_EQ(nasa.ivr.str(), "NASA Images");  // taken from [host.areas]
    EXPECT_EQ(nasa.fpr, 2);                    // derived from [host] file_paths
    // Node 1 is slot 0 (byte 0, 0x01); node 10 is slot 9 (byte 1, 0x02).
    EXPECT_EQ(nasa.nodes.bytes[0], 0x01);
    EXPECT_EQ(nasa.nodes.bytes[1], 0x02);
    EXPECT_EQ(nasa.receive.bytes[0], 0x01);
    // Node 1 only receives and node 10 only sends, so each map must hold the bit of its own node
    // and not the other's.
    EXPECT_EQ(nasa.receive.bytes[1], 0x00);
    EXPECT_EQ(nasa.send.bytes[1], 0x02);
    EXPECT_EQ(nasa.crash.bytes[1], 0x02);
    EXPECT_EQ(nasa.hold, NodeMap{});
    EXPECT_EQ(nasa.direct, NodeMap{});

    const TICAREA& local = config.areas[1];
    EXPECT_EQ(local.num, 0);
    EXPECT_EQ(local.ivr.str(), "NONE");
    // No path in [host] starts with ../files/local/, so the derived number is 0.
    EXPECT_EQ(local.fpr, 0);
    EXPECT_EQ(local.move.str(), "../files/local/");
    EXPECT_EQ(local.direct.bytes[1], 0x02);
    EXPECT_EQ(local.hold.bytes[1], 0x02);

    ASSERT_TRUE(config.host.has_value());
    EXPECT_EQ(config.host->file_base, "C:\\IVORA\\FILES\\");
    // The highest area number counts, not how many there are: areas 1 and 101 give 101.
    EXPECT_EQ(config.host->max_file(), 101);
}

// Compares the records in their encoded form, which is what the TIC files hold. The last check
// asks for stable formatting: exporting the re-read configuration must give the identical text.
TEST(ConfigDocument, ExportThenImportGivesTheSameBytes) {
    const ConfigDocument first = parse_ok(kDocument);
    const std::string exported = format_config_document(first);
    const ConfigDocument second = parse_ok(exported);
    EXPECT_EQ(encode_dir_tic(second.dir), encode_dir_tic(first.dir));
    EXPECT_EQ(encode_nodes_tic(second.nodes), encode_nodes_tic(first.nodes));
    EXPECT_EQ(encode_areas_tic(second.areas), encode_areas_tic(first.areas));
    EXPECT_EQ(second.host, first.host);
    EXPECT_EQ(format_config_document(second), exported);
}

// The quoting depends on the content: a plain backslash path goes out as a literal string, while a
// text with a single quote in it needs a double-quoted string with escapes.
TEST(ConfigDocument, ExportQuotesTextsSoTheyReadBack) {
    ConfigDocument config = parse_ok(kDocument);
    // Already ends in a backslash, so the import adds no separator and the text can be compared as
    // it is.
    config.dir.mail.set("C:\\it's \"here\"\\");
    config.nodes[0].password.set("\x81\xE9");  // bytes another program may have stored
    const std::string exported = format_config_document(config);
    EXPECT_THAT(exported, HasSubstr("inbound = 'C:\\FIDO\\IN\\'\n"));  // literal string, no escapes
    EXPECT_THAT(exported, HasSubstr(R"(mail = "C:\\it's \"here\"\\")"));
    EXPECT_THAT(exported, HasSubstr(R"(password = "\u0081\u00E9")"));
    const ConfigDocument again = parse_ok(exported);
    EXPECT_EQ(again.dir.mail.str(), config.dir.mail.str());
}

TEST(ConfigDocument, ExportListsLinkFlagsOfLinkedNodesOnly) {
    ConfigDocument config = parse_ok(kDocument);
    config.areas[0].send.set(4, true);  // a stray bit left by a deleted node: it means nothing
    const std::string exported = format_config_document(config);
    EXPECT_THAT(exported, HasSubstr("links = [\n  { node = 1, receive = true },\n"
                                    "  { node = 10, send = true, crash = true },\n]\n"));
    // Index 4 is node 5, which has no bit in the nodes map. That map decides which links are
    // written, so a send bit alone must not bring the node into the text.
    EXPECT_THAT(exported, ::testing::Not(HasSubstr("node = 5")));
}

// Only [dirs] is required; nodes, areas and the host section may all be absent.
TEST(ConfigDocument, EmptyDocumentSectionsAreAllowed) {
    const ConfigDocument config = parse_ok("[dirs]\nmail = 'a/'\ninbound = 'b/'\n");
    EXPECT_TRUE(config.areas.empty());
    // Unused slots are encoded too: 128 slots of 25 bytes make 3200, all zero here.
    EXPECT_EQ(encode_nodes_tic(config.nodes), std::vector<std::uint8_t>(3200, 0));
    EXPECT_FALSE(config.host.has_value());
}

// Each case replaces one line of kDocument (1-based) and expects one message.
TEST(ConfigDocument, ErrorsNameTheLineAndTheField) {
    struct Case {
        // Counted from 1, as in the messages. The expected message may name another line, for a
        // repeat that is found further down.
        int line;
        // Stands for the whole line without its newline, which the loop adds, so the lines after
        // it keep their numbers.
        const char* replacement;
        // Matched as a part of the report, since one changed line can cause several problems:
        // renumbering node 1 to 10 also leaves the link to node 1 without a node.
        const char* message;
    };
    const Case cases[] = {
        {2, "mail = ''", "node.toml:2: [dirs]: mail: is empty"},
        {2, "mail = 5", "node.toml:2: [dirs]: mail: must be a string"},
        {2, "", "node.toml:1: [dirs]: mail: missing"},
        {3, "inbound = '/a/directory/name/that/is/far/too/long/for/the/sixty/byte/fi'",
         "node.toml:3: [dirs]: inbound: too long (61 characters, at most 60)"},
        {6, "number = 0", "node.toml:6: [[node]] #1: number: 0 is out of range 1..128"},
        {6, "number = 129", "node.toml:6: [[node]] #1: number: 129 is out of range 1..128"},
        {6, "number = 10", "node.toml:12: node 10: number: duplicate node number (first defined on line 5)"},
        {7, "address = \"2:250\"", "node.toml:7: node 1: address: bad address '2:250'"},
        {8, "own_address = \"2:250/999@fidonet\"", "node.toml:8: node 1: own_address: bad address"},
        {9, "password = \"NINECHARS\"", "node.toml:9: node 1: password: too long (9 characters, at most 8)"},
        {9, "pasword = \"X\"", "node.toml:9: node 1: pasword: unknown field"},
        {17, "tag = \"NINECHARS\"", "node.toml:17: [[area]] #1: tag: too long (9 characters, at most 8)"},
        {17, "tag = \"local\"", "node.toml:26: area LOCAL: tag: duplicate area tag (first defined on line 16)"},
        {17, "tag = \"\"", "node.toml:17: [[area]] #1: tag: is empty"},
        {17, "tag = '../X'", "node.toml:17: [[area]] #1: tag: contains a path separator"},
        {17, "tag = '..\\X'", "node.toml:17: [[area]] #1: tag: contains a path separator"},
        {18, "directory = 'C:\\a\\directory\\name\\that\\is\\too\\long\\for\\the\\sixty\\byte\\file'",
         "node.toml:18: area NASA: directory: too long (61 characters, at most 60)"},
        {19, "host_area = 7", "node.toml:19: area NASA: host_area: host area 7 is not listed in [host.areas]"},
        {19, "host_area = 65536", "node.toml:19: area NASA: host_area: 65536 is out of range 0..65535"},
        {19, "host_area_name = 'X'", "node.toml:19: area NASA: host_area_name: given for an area without host_area"},
        {19, "file_path = 4", "node.toml:19: area NASA: file_path: file path 4 is not in [host] file_paths"},
        {21, "  { node = 2, receive = true },",
         "node.toml:21: area NASA, link to node 2: node: unknown node number 2 (no [[node]] with that number)"},
        {21, "  { node = 129 },", "node.toml:21: area NASA, link: node: 129 is out of range 1..128"},
        {21, "  { node = 10 },", "node.toml:22: area NASA, link to node 10: node: node linked twice (first on line 21)"},
        {21, "  { node = 1, crash = true },", "node.toml:21: area NASA, link to node 1: crash: flag set without send"},
        {21, "  { node = 1, hold = true },", "node.toml:21: area NASA, link to node 1: hold: flag set without send"},
        {21, "  { node = 1, direct = true },", "node.toml:21: area NASA, link to node 1: direct: flag set without send"},
        {21, "  { node = 1, recieve = true },", "node.toml:21: area NASA, link to node 1: recieve: unknown field"},
        {21, "  { node = 1, receive = 1 },", "node.toml:21: area NASA, link to node 1: receive: must be true or false"},
        {22, "  { node = 10, send = true, crash = true, hold = true },",
         "node.toml:22: area NASA, link to node 10: hold: hold and crash both set (choose one)"},
        {21, "  1,", "node.toml:21: area NASA: links: each link must be a table"},
        {31, "file_base = ''", "node.toml:31: [host]: file_base: is empty"},
        {33, "file_paths = ['C:\\DL\\', '']", "node.toml:33: [host]: file_paths[2]: must be a non-empty string"},
        {36, "0 = \"NASA Images\"", "node.toml:36: [host.areas]: 0: host area number must be 1..65535"},
        {37, "101 = \"a host file area name that is too long\"",
         "node.toml:37: [host.areas]: 101: name must be at most 30 characters"},
        {37, "01 = \"again\"", "[host.areas]: 1: host area 1 listed twice"},
        {37, "[oops", "node.toml:37: syntax: "},
    };
    for (const auto& c : cases) {
        std::string text;
        int line = 0;
        std::size_t start = 0;
        // Copies the document line by line with one line swapped. kDocument has to end in a
        // newline: otherwise find would return npos for the last line, end + 1 would wrap to 0 and
        // the loop would start over.
        while (start < kDocument.size()) {
            const std::size_t end = kDocument.find('\n', start);
            ++line;
            text += line == c.line ? std::string(c.replacement)
                                   : std::string(kDocument.substr(start, end - start));
            text += '\n';
            start = end + 1;
        }
        const auto parsed = parse_config_document(text, "node.toml");
        // A failed EXPECT lets the remaining cases run, and the replacement in the output tells
        // which case it was.
        EXPECT_FALSE(parsed.is_ok()) << c.replacement;
        EXPECT_THAT(parsed.status().message(), HasSubstr(c.message)) << c.replacement;
    }
}

TEST(ConfigDocument, HostAreaWithoutHostSectionNeedsItsName) {
    // Ends inside the area table, so that further fields can be appended to it below.
    const std::string base = "[dirs]\nmail = 'a/'\ninbound = 'b/'\n[[area]]\ntag = 'X'\n"
                             "directory = 'x/'\nhost_area = 3\n";
    const auto missing = parse_config_document(base, "n.toml");
    ASSERT_FALSE(missing.is_ok());
    EXPECT_THAT(missing.status().message(), HasSubstr("n.toml:4: area X: host_area_name: missing"));

    const ConfigDocument named = parse_ok(base + "host_area_name = 'Three'\nfile_path = 7\n");
    EXPECT_EQ(named.areas[0].ivr.str(), "Three");
    EXPECT_EQ(named.areas[0].fpr, 7);  // no [host] to check it against: kept as given
}

TEST(ConfigDocument, ReportsEveryProblemAtOnce) {
    const auto parsed = parse_config_document(
        "[dirs]\nmail = ''\ninbound = ''\n[[node]]\nnumber = 200\naddress = 'x'\n", "n.toml");
    ASSERT_FALSE(parsed.is_ok());
    const std::string& message = parsed.status().message();
    for (const char* part : {"n.toml:2: [dirs]: mail", "n.toml:3: [dirs]: inbound",
                             "n.toml:5: [[node]] #1: number", "n.toml:6: [[node]] #1: address",
                             "n.toml:4: [[node]] #1: own_address: missing"}) {
        EXPECT_THAT(message, HasSubstr(part));
    }
}

TEST(ConfigDocument, SettingsTablesGoThroughAndBackOnlyWhenPresent) {
    constexpr std::string_view kDirs = "[dirs]\nmail = '/m/'\ninbound = '/i/'\n";
    EXPECT_FALSE(parse_ok(kDirs).settings_tables);
    EXPECT_TRUE(parse_ok(kDirs).settings.is_default());

    const ConfigDocument with = parse_ok(std::string(kDirs) +
                                         "[outbound]\nmode = 'bso'\nbso = '/var/spool/ftn/outb'\n"
                                         "zone = 2\nbsy_stale_minutes = 30\n");
    EXPECT_TRUE(with.settings_tables);
    EXPECT_EQ(with.settings.outbound_mode, OutboundMode::Bso);
    EXPECT_EQ(with.settings.bso_root, "/var/spool/ftn/outb");
    EXPECT_EQ(with.settings.bso_zone, 2);
    EXPECT_EQ(with.settings.bsy_stale_minutes, 30u);
    // The export writes double quotes where the input had single ones. The value has to survive
    // the round trip, not the notation.
    const std::string text = format_config_document(with);
    EXPECT_THAT(text, HasSubstr("\n[outbound]\nmode = \"bso\"\n"));
    EXPECT_EQ(parse_ok(text).settings, with.settings);

    // The listing prefix and the per-area settings round-trip too.
    const ConfigDocument areas = parse_ok(std::string(kDirs) +
                                          "[listing]\nldesc_prefix = '  | '\n"
                                          "[areas.NASA]\nreplaces = true\n");
    EXPECT_TRUE(areas.settings_tables);
    // The blanks at both ends belong to the prefix and must not be trimmed.
    EXPECT_EQ(areas.settings.ldesc_prefix, "  | ");
    EXPECT_EQ(areas.settings.replaces_areas, std::vector<std::string>{"NASA"});
    const std::string areas_text = format_config_document(areas);
    EXPECT_THAT(areas_text, HasSubstr("\n[areas.NASA]\nreplaces = true\n"));
    EXPECT_EQ(parse_ok(areas_text).settings, areas.settings);

    // The settings reader's own problems, with the document's name and lines.
    const auto bad = parse_config_document(std::string(kDirs) + "[outbound]\nmode = 'bso'\n"
                                                                "zone = 2\nroot = '/x'\n",
                                           "n.toml");
    ASSERT_FALSE(bad.is_ok());
    EXPECT_THAT(bad.status().message(), HasSubstr("n.toml:7: [outbound] root: unknown key"));
    EXPECT_THAT(bad.status().message(), HasSubstr("n.toml:4: [outbound] bso: missing"));
}

TEST(DeriveFilePathNumber, ComparesOverTheDirectorysLengthIgnoringCase) {
    const std::vector<std::string> paths = {"C:\\DL\\", "C:\\FILES\\NEW\\"};
    EXPECT_EQ(derive_file_path_number("C:\\FILES\\NEW\\", paths), 2);
    EXPECT_EQ(derive_file_path_number("c:\\files\\new\\", paths), 2);
    EXPECT_EQ(derive_file_path_number("C:\\FILES\\", paths), 2);  // only move's length counts
    EXPECT_EQ(derive_file_path_number("C:\\OTHER\\", paths), 0);
    // Longer than either path, so neither can match: a directory below a listed path does not get
    // that path's number.
    EXPECT_EQ(derive_file_path_number("C:\\FILES\\NEW\\SUB\\", paths), 0);
    EXPECT_EQ(derive_file_path_number("C:\\DL\\", {}), 0);
}

TEST(HostAreaGroupName, HundredAreasPerGroup) {
    // The pairs 100 and 101, 200 and 201 sit on both sides of a step. The largest number shows
    // that adding 99 does not wrap at 16 bits: 65535 + 99 = 65634, and divided by 100 that gives
    // 656.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {1, "AREA1"}, {100, "AREA1"}, {101, "AREA2"}, {123, "AREA2"}, {200, "AREA2"},
        {201, "AREA3"}, {65535, "AREA656"}};
    for (const auto& [area, name] : cases) EXPECT_EQ(host_area_group_name(area), name) << area;
}

}  // namespace
}  // namespace marl::cfg
