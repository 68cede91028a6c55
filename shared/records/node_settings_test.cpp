/*
 * Pins down how the text of a marlock.toml becomes a NodeSettings, and what the user reads when it
 * is refused. The cases either hand text to parse_node_settings under a made-up source name or put
 * a real file in a temporary directory for read_node_settings. Accepted settings are checked by
 * field and sent back through format_node_settings. Refusals are mostly compared as whole
 * messages, so a changed wording, range or line number must be changed here too.
 */
#include "shared/records/node_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

using test::TempDir;
using test::write_file;

TEST(NodeSettings, DefaultsWithoutTheFile) {
    TempDir dir;
    const auto settings = read_node_settings(dir.path().string());
    ASSERT_TRUE(settings) << settings.status().message();
    EXPECT_TRUE(settings->is_default());
    EXPECT_TRUE(settings->writes_msg());
    EXPECT_FALSE(settings->writes_bso());
    EXPECT_FALSE(settings->without_bbs());
    // With workers at 0 the size depends on the cores of the machine running the test, so only its
    // bounds can be checked.
    EXPECT_GE(settings->effective_workers(), 1u);
    EXPECT_LE(settings->effective_workers(), 8u);
}

// Apart from the replaces of OTHER, each value differs from its default. A key that is accepted
// but not stored therefore fails its check, and the round trip at the end covers each setting,
// since the writer leaves defaults out.
TEST(NodeSettings, EveryKeyRead) {
    const auto settings = parse_node_settings(
        "[outbound]\nmode = \"both\"\nbso = \"/var/spool/ftn/outb\"\nzone = 2\n"
        "bsy_stale_minutes = 15\n[run]\nworkers = 3\n[host]\nbbs = \"none\"\n"
        "[inbound]\nbde_grace_hours = 24\nowners = [\"ftn\", 1001]\nunreadable_tic_hours = 48\n"
        "[listing]\nldesc_prefix = \"             | \"\n"
        "[areas.NASA]\nreplaces = true\n[areas.\"[HNET] INFO\"]\nreplaces = true\n"
        "[areas.OTHER]\nreplaces = false\n",
        "marlock.toml");
    ASSERT_TRUE(settings) << settings.status().message();
    EXPECT_EQ(settings->outbound_mode, OutboundMode::Both);
    EXPECT_EQ(settings->bso_root, "/var/spool/ftn/outb");
    EXPECT_EQ(settings->bso_zone, 2);
    EXPECT_EQ(settings->bsy_stale_minutes, 15u);
    EXPECT_EQ(settings->workers, 3u);
    EXPECT_EQ(settings->effective_workers(), 3u);
    EXPECT_TRUE(settings->without_bbs());
    EXPECT_EQ(settings->bde_grace_hours, 24u);
    // The uid is a TOML integer in the text but is kept as decimal text, so names and uids share
    // one list.
    EXPECT_EQ(settings->inbound_owners, (std::vector<std::string>{"ftn", "1001"}));
    EXPECT_EQ(settings->unreadable_tic_hours, 48u);
    EXPECT_EQ(settings->ldesc_prefix, "             | ");
    // An area with replaces = false is left out, just as if it had no table. The quoted key lets a
    // tag hold brackets and a blank.
    EXPECT_EQ(settings->replaces_areas, (std::vector<std::string>{"NASA", "[HNET] INFO"}));
    EXPECT_TRUE(settings->applies_replaces("nasa"));
    EXPECT_FALSE(settings->applies_replaces("OTHER"));
    // The writer gives back the same settings.
    const auto again = parse_node_settings(format_node_settings(*settings), "again");
    ASSERT_TRUE(again) << again.status().message();
    // The defaulted operator== compares every field, so a new setting the writer forgets is caught
    // here once the text above gives it a value other than its default.
    EXPECT_EQ(*again, *settings);
}

TEST(NodeSettings, ProblemsNameTheLineAndTheKey) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[outbound]\nmode = \"fax\"\n",
         "m.toml:2: [outbound] mode: must be \"msg\", \"bso\" or \"both\", not \"fax\""},
        {"[outbound]\nmode = \"msg\"\nflavour = 1\n", "m.toml:3: [outbound] flavour: unknown key"},
        {"[outbound]\nmode = \"bso\"\nzone = 2\n",
         "m.toml:1: [outbound] bso: missing (mode \"bso\" needs the outbound root)"},
        {"[outbound]\nmode = \"bso\"\nbso = \"/o\"\n",
         "m.toml:1: [outbound] zone: missing (mode \"bso\" needs the zone of the outbound root)"},
        {"[outbound]\nzone = 0\n", "m.toml:2: [outbound] zone: must be a whole number from 1 to 32767"},
        {"[run]\nworkers = \"many\"\n", "m.toml:2: [run] workers: must be a whole number from 1 to 64"},
        {"[host]\nbbs = \"maximus\"\n",
         "m.toml:2: [host] bbs: must be \"ivora\" or \"none\", not \"maximus\""},
        {"[inbound]\nbde_grace_hours = -1\n",
         "m.toml:2: [inbound] bde_grace_hours: must be a whole number from 0 to 8760"},
        {"[inboud]\nbde_grace_hours = 1\n", "m.toml:1: [inboud]: unknown table"},
        {"[inbound]\nowners = []\n",
         "m.toml:2: [inbound] owners: must be a list of user names and uids, e.g. [\"ftn\", 1001]"},
        {"[inbound]\nowners = \"ftn\"\n",
         "m.toml:2: [inbound] owners: must be a list of user names and uids, e.g. [\"ftn\", 1001]"},
        {"[inbound]\nowners = [\"ftn\",\n  -1]\n",
         "m.toml:3: [inbound] owners: must be a list of user names and uids, e.g. [\"ftn\", 1001]"},
        {"run = 3\n", "m.toml:1: [run]: must be a table"},
        {"[listing]\nldesc_prefix = \"\\t\"\n",
         "m.toml:2: [listing] ldesc_prefix: must not hold a control character"},
        {"[listing]\nprefix = \"x\"\n", "m.toml:2: [listing] prefix: unknown key"},
        {"[listing]\nldesc_prefix = \"| \"\n",
         "m.toml:2: [listing] ldesc_prefix: must start with a blank"},
        {"[listing]\nldesc_prefix = \"\"\n",
         "m.toml:2: [listing] ldesc_prefix: must start with a blank"},
        {"[areas.NASA]\nreplaces = \"yes\"\n",
         "m.toml:2: [areas.NASA] replaces: must be true or false"},
        {"[areas.NASA]\nreplace = true\n", "m.toml:2: [areas.NASA] replace: unknown key"},
        {"[areas]\nNASA = true\n", "m.toml:2: [areas.NASA]: must be a table"},
    };
    for (const Case& c : cases) {
        const auto settings = parse_node_settings(c.text, "m.toml");
        // An accepted text ends the whole test here, while a wrong message below lets the
        // remaining cases run.
        ASSERT_FALSE(settings) << c.text;
        EXPECT_EQ(settings.status().message(), c.message) << c.text;
    }
}

TEST(NodeSettings, SyntaxErrorAndUnreadableFileNameTheirPlace) {
    const auto bad = parse_node_settings("[outbound\n", "m.toml");
    ASSERT_FALSE(bad);
    // Only the start of the message is fixed, by a search at position 0; the wording after the
    // place is left open.
    EXPECT_EQ(bad.status().message().rfind("m.toml:1: ", 0), 0u) << bad.status().message();

    TempDir dir;
    // Valid TOML with a value above the limit of 64, so the refusal shows that the file's full
    // path serves as the source name.
    write_file(dir / "marlock.toml", "[run]\nworkers = 99\n");
    const auto read = read_node_settings(dir.path().string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.status().message(),
              dir.path().string() + "/marlock.toml:2: [run] workers: must be a whole number from 1 to 64");
}

TEST(NodeSettings, DefaultSettingsFormatAsNothing) {
    EXPECT_EQ(format_node_settings(NodeSettings{}), "");
    // The literal 13 holds the default to that width even if kDescriptionColumn changes.
    EXPECT_EQ(NodeSettings{}.ldesc_prefix, std::string(13, ' '));
    NodeSettings only_host;
    only_host.bbs = HostBbs::None;
    EXPECT_EQ(format_node_settings(only_host), "[host]\nbbs = \"none\"\n");
    EXPECT_EQ(format_node_settings(only_host, false), "");
}

}  // namespace
}  // namespace marl
