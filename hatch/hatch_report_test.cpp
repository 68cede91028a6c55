// What a hatch says it did: the summary line, the status line that must fit row 25, and the
// command line's lines.
#include "hatch/hatch_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "shared/records/netmail_writer.h"

namespace marl {
namespace {

// The flow path stays empty, so the "Sent" line ends after the message name.
NodeOutcome sent(const char* node, const char* tic, const char* msg) {
    return NodeOutcome{node, Status::ok(), tic, msg, ""};
}
// The summary takes its cause from the code alone; the message text given here appears in none of
// the expected strings.
NodeOutcome failed(const char* node, int code) {
    return NodeOutcome{node, Status::error("No netmail written for " + std::string(node), code), "", "", ""};
}

// record_status keeps its default, which counts as success. Passing false for `recorded` therefore
// stands for an append that was never tried, and a failed append needs record_status set as well.
HatchReport report(std::string file, std::vector<NodeOutcome> nodes, bool recorded = true) {
    HatchReport r;
    r.area = "NODELIST";
    r.file_name = std::move(file);
    r.crc = "1A2B3C4D";
    r.nodes = std::move(nodes);
    r.dupfile = "DUPES\\NODELIST.DUP";
    r.recorded = recorded;
    return r;
}

TEST(HatchReport, SummaryAndStatusLine) {
    const std::string long_name(50, 'L');
    // Both halves of a failed append: not recorded, and an error to say why. With its log hint
    // this summary comes to 89 characters, so the status line drops the file name and the database
    // path.
    HatchReport append_failed = report("FOO.ZIP", {sent("2:250/1", "VQ1.TIC", "C:\\MAIL\\7.MSG")}, false);
    append_failed.record_status = Status::error("permission denied", EACCES);
    // Default outcomes with only the address filled in, as hatch_file returns them for a dry run.
    HatchReport dry = report("FOO.ZIP", {NodeOutcome{"2:250/1", {}, {}, {}, {}}, NodeOutcome{"2:250/2", {}, {}, {}, {}}}, false);
    dry.dry_run = true;

    // Each row gives the full summary and what is left of it in 80 columns. With one shared cause
    // the summary is 76 characters and would fit, but the 13 of ", see the log" push it to 89;
    // with differing causes 78 becomes 91. The 50-letter name makes 83 without any failure, so
    // only the name is replaced and no log is mentioned. The row for ENOENT expects the system's
    // own wording with its first letter lowered.
    const struct { const char* what; HatchReport r; std::string summary, status; } cases[] = {
        {"all sent",
         report("FOO.ZIP", {sent("2:250/1", "VQ1.TIC", "1.MSG"), sent("2:250/2", "VQ2.TIC", "2.MSG"),
                            sent("2:250/3", "VQ3.TIC", "3.MSG")}),
         "Hatched FOO.ZIP into NODELIST for 3 nodes", "Hatched FOO.ZIP into NODELIST for 3 nodes"},
        {"one node", report("FOO.ZIP", {sent("2:250/1", "VQ1.TIC", "1.MSG")}),
         "Hatched FOO.ZIP into NODELIST for 1 node", "Hatched FOO.ZIP into NODELIST for 1 node"},
        {"no sending node", report("FOO.ZIP", {}),
         "Hatched FOO.ZIP into NODELIST for 0 nodes: none linked for sending",
         "Hatched FOO.ZIP into NODELIST for 0 nodes: none linked for sending"},
        {"some failed, one cause",
         report("FOO.ZIP", {sent("2:250/1", "VQ1.TIC", "1.MSG"), failed("2:250/2", kSubjectTooLong),
                            failed("2:250/3", kSubjectTooLong)}),
         "Hatched FOO.ZIP into NODELIST for 1 node; 2 nodes not sent: subject too long",
         "2 nodes not sent: subject too long, see the log"},
        {"all failed",
         report("FOO.ZIP", {failed("2:250/1", ENOENT)}, false),
         "Hatched FOO.ZIP into NODELIST for 0 nodes; 1 node not sent: no such file or directory; "
         "no duplicate record",
         "1 node not sent: no such file or directory, see the log"},
        {"causes differ",
         report("A.ZIP", {failed("2:250/1", EACCES), failed("2:250/2", kPathNotSeparable)}, false),
         "Hatched A.ZIP into NODELIST for 0 nodes; 2 nodes not sent; no duplicate record",
         "2 nodes not sent, see the log"},
        {"record failed", append_failed,
         "Hatched FOO.ZIP into NODELIST for 1 node; not recorded in DUPES\\NODELIST.DUP",
         "Hatched the file into NODELIST for 1 node; not recorded, see the log"},
        {"long name", report(long_name, {sent("2:250/1", "VQ1.TIC", "1.MSG")}),
         "Hatched " + long_name + " into NODELIST for 1 node",
         "Hatched the file into NODELIST for 1 node"},
        {"dry run", dry, "Would hatch FOO.ZIP into NODELIST for 2 nodes",
         "Would hatch FOO.ZIP into NODELIST for 2 nodes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary_line(c.r), c.summary) << c.what;
        EXPECT_EQ(status_line(c.r), c.status) << c.what;
        // Guards the row's width separately from the wording, so a new case with too long an
        // expected text fails here too.
        EXPECT_LE(status_line(c.r).size(), 80u) << c.what;
    }
}

// The first message is 37 characters long and is kept whole, path included. The second is 13 + 70
// + 14 = 97, over the default 80, so the brief text takes its place. Both come out with a capital.
TEST(HatchReport, RefusalOnTheStatusLineIsCapitalisedOrBrief) {
    const HatchRefusal fits{RefusalKind::File, "cannot hatch C:\\F\\A.ZIP: no such file",
                            "cannot hatch the file: no such file"};
    EXPECT_EQ(status_line(fits), "Cannot hatch C:\\F\\A.ZIP: no such file");
    const HatchRefusal long_one{RefusalKind::File, "cannot hatch " + std::string(70, 'x') + ": no such file",
                                "cannot hatch the file: no such file"};
    EXPECT_EQ(status_line(long_one), "Cannot hatch the file: no such file");
}

// One report is printed twice, first as a real hatch and then as a dry run, to show which lines
// depend on the node's status.
TEST(HatchReport, LinesOfTheCommandLine) {
    // The failed node sits between two good ones, so skipping it must not end the list. The
    // message paths use both kinds of separator, and only the last component may be printed.
    HatchReport r = report("FOO.ZIP", {sent("2:250/1", "VQ000001.TIC", "/n/MAIL/7.MSG"),
                                       failed("1:100/7", kSubjectTooLong),
                                       sent("2:250/3.1", "VQ000002.TIC", "C:\\MAIL\\8.MSG")});
    // Indented and ended as a log line; the expected output has lost the two leading blanks and
    // gained the "marlpost: " prefix.
    r.log = "  Subject too long for 1:100/7, no netmail written: /x /y\n";
    std::ostringstream out, err;
    write_report(r, out, err);
    EXPECT_EQ(out.str(),
              "Sent 2:250/1 VQ000001.TIC 7.MSG\n"
              "Sent 2:250/3.1 VQ000002.TIC 8.MSG\n"
              "Hatched FOO.ZIP into NODELIST for 2 nodes; 1 node not sent: subject too long\n");
    EXPECT_EQ(err.str(), "marlpost: Subject too long for 1:100/7, no netmail written: /x /y\n");

    // The outcomes stay as they were, yet all three nodes must now be listed and counted, the
    // failed one included: 3 nodes where the real hatch said 2.
    r.dry_run = true;
    // write_report prints the log in a dry run too, so it has to be emptied for `err` to stay
    // silent.
    r.log.clear();
    std::ostringstream dry_out, dry_err;
    write_report(r, dry_out, dry_err);
    EXPECT_EQ(dry_out.str(),
              "Would send 2:250/1\nWould send 1:100/7\nWould send 2:250/3.1\n"
              "Would hatch FOO.ZIP into NODELIST for 3 nodes\n");
    EXPECT_EQ(dry_err.str(), "");
}

}  // namespace
}  // namespace marl
