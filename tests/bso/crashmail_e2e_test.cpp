// Debian's crashmail as an independent reader of our stored messages: a file attach to a point
// is routed to the point itself (its flow file in the boss's .pnt directory), not to its boss,
// because the message names the point in a TOPT line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/link_expansion.h"
#include "shared/records/outbound_dispatch.h"
#include "tests/bso/binkd_peer.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::bso_e2e {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Routes the point to itself and everything else to its boss: a message that crashmail reads as
// addressed to 2:250/101 (no point) ends up in the boss's flow file.
std::string crashmail_prefs(const fs::path& r) {
    const std::string root = r.string();
    return "SYSOP \"test\"\nLOGFILE \"" + root + "/crashmail.log\"\nLOGLEVEL 6\n"
           "DUPEFILE \"" + root + "/dupes\" 200\nDEFAULTZONE 2\n"
           "INBOUND \"" + root + "/cin\"\nOUTBOUND \"" + root + "/outb\"\n"
           "TEMPDIR \"" + root + "/tmp\"\nCREATEPKTDIR \"" + root + "/tmp\"\n"
           "PACKETDIR \"" + root + "/pkt\"\nSTATSFILE \"" + root + "/stats\"\n"
           "FILEATTACH \"*:*/*.*\"\n"
           "AKA 2:250/999.0\nDOMAIN \"fidonet\"\n"
           "NODE 2:250/101.0 \"\" \"\"\nNODE 2:250/101.3 \"\" \"\"\n"
           "ROUTE \"2:250/101.3\" \"2:250/101.3\" 2:250/999.0\n"
           "ROUTE \"*:*/*.*\" \"2:250/101.0\" 2:250/999.0\n"
           "NETMAIL \"NETMAIL\" 2:250/999.0 MSG \"" + root + "/mail\"\n";
}

TEST(Crashmail, RoutesAnAttachToAPointToThePointItself) {
    const std::optional<std::string> crashmail = find_program("crashmail");
    if (!crashmail)
        GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; ./run installs it)";

    const test::TempDir temp{"c"};  // short: the subject carries host paths
    const fs::path root = temp.path();
    for (const char* d : {"mail", "HOLD", "F", "cin", "outb", "tmp", "pkt"})
        fs::create_directories(root / d);
    write_file(root / "F" / "FOO.ZIP", "zip bytes");

    // The point 2:250/101.3, linked with hold (crashmail sends a normal attach to a point's boss
    // whatever it says, as a point cannot be called directly).
    NodeTable nodes{};
    nodes[0].to = {2, 250, 101, 3};
    nodes[0].from = {2, 250, 999, 0};
    nodes[0].password.set("PWA");
    TICAREA area;
    area.name.set("TESTAREA");
    area.nodes.set(0, true);
    area.send.set(0, true);
    area.hold.set(0, true);
    TICDIR dir;
    dir.mail.set((root / "mail").string() + "/");

    SystemClock clock;
    DosFs dosfs(root.string(), DriveMap{}, clock);
    DosRandom random(3);
    std::ostringstream console, log;
    DispatchContext ctx(dosfs, random, console, log, DispatchForm::Forwarding, dir, nodes);
    ctx.AreaNodes = get_nodes(area, nodes);
    ctx.curtime = clock.now();
    ctx.stm = clock.local(ctx.curtime);
    ctx.newmsg = 2;  // crashmail keeps 1.msg for its high-water mark and never exports it
    ctx.attached_file = (root / "F" / "FOO.ZIP").string();
    ctx.tickout.area = "Area TESTAREA";
    ctx.tickout.file = "File FOO.ZIP";
    test_n_send(ctx);
    ASSERT_EQ(log.str(), "");
    ASSERT_TRUE(fs::exists(root / "mail" / "2.MSG"));

    // crashmail reads only lower-case *.msg names; the message itself is ours as written.
    fs::create_hard_link(root / "mail" / "2.MSG", root / "mail" / "2.msg");
    write_file(root / "crashmail.prefs", crashmail_prefs(root));
    test::Program scan;
    scan.binary = *crashmail;
    scan.args = {"SETTINGS", (root / "crashmail.prefs").string(), "SCAN"};
    scan.cwd = root;
    scan.env = test::current_environment();
    const test::ProgramRun run = test::run_program(scan);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const fs::path point_flow = root / "outb" / "00fa0065.pnt" / "00000003.hlo";
    ASSERT_TRUE(fs::exists(point_flow)) << run.out << read_file(root / "crashmail.log");
    EXPECT_FALSE(fs::exists(root / "outb" / "00fa0065.hlo")) << "routed to the boss";
    // Both attachments, by their names (crashmail sends copies from its packet directory).
    const std::string flow = read_file(point_flow);
    EXPECT_NE(flow.find("/FOO.ZIP\n"), std::string::npos) << flow;
    EXPECT_NE(flow.find("/" + ctx.ticname + "\n"), std::string::npos) << flow;
    EXPECT_NE(run.out.find("Routing file FOO.ZIP to 2:250/101.3"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace marl::bso_e2e
