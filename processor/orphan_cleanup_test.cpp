#include "processor/orphan_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/dos/node_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace stdfs = std::filesystem;

using test::write_file;

// A stored message: 190-byte header with `subject` at offset 72, then a kludge and the NUL.
std::string message(std::string_view subject) {
    std::string m(kMessageHeaderSize, '\0');
    m.replace(0, 13, "Marlock v2.03");
    m.replace(36, 5, "Sysop");
    m.replace(kSubjectOffset, std::min(subject.size(), kSubjectWidth), subject.substr(0, kSubjectWidth));
    m += "\x01INTL 2:250/101 2:250/999\r";
    m += '\0';
    return m;
}

std::set<std::string> names_in(const stdfs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(TicNamedBySubject, TwelveCharactersEndingWithTheFirstUpperCaseTic) {
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/files/FOO.ZIP /srv/cfg/HOLD/VQ123456.TIC", "VQ123456.TIC"},
        {"C:\\FILES\\FOO.ZIP C:\\CFG\\HOLD\\vq123456.TIC", "VQ123456.TIC"},
        {"C:\\FILES\\FOO.ZIP C:\\CFG\\HOLD\\VQ123456.tic", ""},
        {"/in/NEWS.TIC.ZIP /cfg/HOLD/VQ000001.TIC", "/IN/NEWS.TIC"},  // the first one counts
        {"AB.TIC", ""},        // fewer than 8 characters before it
        {"12345678.TIC", "12345678.TIC"},
        {"Hello, how are you", ""},
        {"", ""},
    };
    for (const auto& [subject, name] : cases) EXPECT_EQ(tic_named_by_subject(subject), name) << subject;
}

class OrphanCleanup : public ::testing::Test {
public:
    void SetUp() override {
        stdfs::create_directories(root_ / "HOLD");
        stdfs::create_directories(root_ / "netmail");
        fs_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }
    void hold(std::string_view name) { write_file(root_ / "HOLD" / name, "Area X\r\n"); }
    void msg(std::string_view name, std::string_view subject) {
        write_file(root_ / "netmail" / name, message(subject));
    }
    OrphanCleanupResult run() {
        return del_old_tics(*fs_, (root_ / "netmail").string() + "/", "HOLD\\", console_, log_);
    }

    FixedClock clock_{1'000'000'000};
    const test::TempDir temp_{"orphans", stdfs::temp_directory_path()};
    const stdfs::path root_ = temp_.path();
    std::unique_ptr<DosFs> fs_;
    std::ostringstream console_, log_;
};

TEST_F(OrphanCleanup, DeletesOnlyTicsThatNoMessageNames) {
    const std::string dir = (root_ / "HOLD").string();
    hold("VQ111111.TIC");  // named by 1.MSG
    hold("vq222222.tic");  // named by 2.MSG in another case
    hold("VQ333333.TIC");  // named by two messages
    hold("VQ444444.TIC");  // named by none: an orphan
    hold("VQ1234.TIC");    // another length: never matched
    hold("VQ555555.TIC");  // named only with ".tic", which protects nothing
    hold("README.TXT");    // not a TIC
    msg("1.MSG", "/srv/files/FOO.ZIP " + dir + "/VQ111111.TIC");
    msg("2.MSG", "/srv/files/BAR.ZIP " + dir + "/VQ222222.TIC");
    msg("3.MSG", "/srv/files/A.ZIP " + dir + "/VQ333333.TIC");
    msg("4.msg", "/srv/files/B.ZIP " + dir + "/VQ333333.TIC");
    msg("5.MSG", "Just a letter to the sysop");
    msg("6.MSG", "/srv/files/C.ZIP " + dir + "/VQ1234.TIC");
    msg("7.MSG", "/srv/files/D.ZIP " + dir + "/VQ555555.tic");
    write_file(root_ / "netmail" / "notes.txt", "");  // not a message, not read

    const OrphanCleanupResult r = run();
    EXPECT_FALSE(r.withheld);
    EXPECT_EQ(r.deleted, 3u);
    EXPECT_EQ(names_in(root_ / "HOLD"),
              (std::set<std::string>{"VQ111111.TIC", "vq222222.tic", "VQ333333.TIC", "README.TXT"}));
    // Deletion lines in listing order, which the directory decides.
    const std::string out = console_.str();
    for (const char* name : {"VQ444444.TIC", "VQ1234.TIC", "VQ555555.TIC"}) {
        EXPECT_NE(out.find(std::string("  Deleting orphan tic ") + name + "\r\n"), std::string::npos)
            << name;
    }
    EXPECT_EQ(out.size(), 3 * std::string("  Deleting orphan tic \r\n").size() + 12 + 10 + 12);
    EXPECT_EQ(log_.str(), "");
}

// A name that anyone who can write HOLD may give is shown escaped: a line feed in it cannot
// forge a console line, nor an escape sequence drive the terminal.
TEST_F(OrphanCleanup, AControlByteInAnOrphansNameIsShownEscaped) {
    hold("A\n  Forged\x1b[2J.TIC");
    const OrphanCleanupResult r = run();
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(console_.str(), "  Deleting orphan tic A\\x0A  Forged\\x1B[2J.TIC\r\n");
}

TEST_F(OrphanCleanup, EmptyNetmailDirectoryLeavesNoTic) {
    hold("VQ111111.TIC");
    hold("VQ222222.TIC");
    EXPECT_EQ(run().deleted, 2u);
    EXPECT_EQ(names_in(root_ / "HOLD"), std::set<std::string>{});
}

TEST_F(OrphanCleanup, SubjectFilledToTheEndOfItsFieldIsStillRead) {
    // 72 characters and no NUL in the field: the subject ends with the field.
    const std::string subject = std::string(60, 'p') + "VQ111111.TIC";
    ASSERT_EQ(subject.size(), kSubjectWidth);
    hold("VQ111111.TIC");
    msg("1.MSG", subject);
    EXPECT_EQ(run().deleted, 0u);
    EXPECT_TRUE(stdfs::exists(root_ / "HOLD" / "VQ111111.TIC"));
}

TEST_F(OrphanCleanup, UnreadableNetmailDeletesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(OrphanCleanup&)> arrange;
        const char* says;
    };
    const Case cases[] = {
        {"a message shorter than its header",
         [](OrphanCleanup& t) { write_file(t.root_ / "netmail" / "9.MSG", std::string(100, 'x')); },
         "shorter than its header"},
        {"no netmail directory", [](OrphanCleanup& t) { stdfs::remove_all(t.root_ / "netmail"); },
         "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.str("");
        hold("VQ444444.TIC");  // an orphan by the messages that can be read
        msg("1.MSG", "/srv/files/FOO.ZIP /cfg/HOLD/VQ111111.TIC");
        c.arrange(*this);
        const OrphanCleanupResult r = run();
        EXPECT_TRUE(r.withheld);
        EXPECT_EQ(r.deleted, 0u);
        EXPECT_TRUE(stdfs::exists(root_ / "HOLD" / "VQ444444.TIC"));
        EXPECT_NE(log_.str().find(c.says), std::string::npos) << log_.str();
        EXPECT_EQ(console_.str(), "");
    }
}

// The BSO modes: the outbound root "outb" of zone 2 in the node directory.
class BsoOrphanCleanup : public OrphanCleanup {
public:
    OrphanCleanupResult run_in(OutboundMode mode) {
        NodeSettings settings;
        settings.outbound_mode = mode;
        settings.bso_root = "outb";
        settings.bso_zone = 2;
        return del_old_tics(*fs_, (root_ / "netmail").string() + "/", "HOLD\\", console_, log_,
                            nullptr, 0, tic_references(settings, root_.string()));
    }
    void flow(const stdfs::path& relative, std::string_view text) {
        stdfs::create_directories((root_ / relative).parent_path());
        write_file(root_ / relative, text);
    }
    std::string tic(std::string_view name) const { return (root_ / "HOLD" / name).string(); }
};

TEST_F(BsoOrphanCleanup, UnsentFlowLinesAndPendingEntriesKeepATic) {
    for (const char* name : {"VQ000001.TIC", "VQ000002.TIC", "VQ000003.TIC", "VQ000004.TIC",
                             "VQ000005.TIC", "VQ000006.TIC", "VQ000007.TIC", "VQ000008.TIC"})
        hold(name);
    // Root zone, flow file in upper case, CR LF lines.
    flow("outb/00FA0065.FLO", "/f/A.ZIP\r\n^" + tic("VQ000001.TIC") + "\r\n");
    // Another zone's point, hold flavour; a truncate prefix counts too.
    flow("outb.001/00640007.pnt/00000003.hlo", "/f/B.ZIP\n#" + tic("vq000002.tic") + "\n");
    // Sent already: the mailer marked the line.
    flow("outb/00fa0066.clo", "~/f/C.ZIP\n~^" + tic("VQ000003.TIC") + "\n");
    // Waiting in the pending list.
    write_file(root_ / "marlock.pending",
               "2\t250\t101\t0\tf\t/f/D.ZIP\t" + tic("VQ000004.TIC") + "\n");
    // Named by a message left from mode msg: still in use.
    msg("1.MSG", "/f/E.ZIP " + tic("VQ000005.TIC"));
    // Outside the outbound: another directory, a file that is no flow file.
    flow("outbound.old/00fa0065.flo", "^" + tic("VQ000006.TIC") + "\n");
    flow("outb/00fa0065.out", "^" + tic("VQ000007.TIC") + "\n");
    // VQ000008.TIC: named by nothing.

    const OrphanCleanupResult r = run_in(OutboundMode::Bso);
    EXPECT_FALSE(r.withheld);
    EXPECT_EQ(log_.str(), "");
    EXPECT_EQ(names_in(root_ / "HOLD"), (std::set<std::string>{"VQ000001.TIC", "VQ000002.TIC",
                                                                "VQ000004.TIC", "VQ000005.TIC"}));
    EXPECT_EQ(r.deleted, 4u);

    // Mode bso needs no netmail directory: without one, the outbound alone decides.
    stdfs::remove_all(root_ / "netmail");
    const OrphanCleanupResult without = run_in(OutboundMode::Bso);
    EXPECT_FALSE(without.withheld);
    EXPECT_EQ(names_in(root_ / "HOLD"),
              (std::set<std::string>{"VQ000001.TIC", "VQ000002.TIC", "VQ000004.TIC"}));
    EXPECT_EQ(log_.str(), "");
}

TEST_F(BsoOrphanCleanup, ModeBothKeepsWhatEitherNames) {
    hold("VQ000001.TIC");  // a message
    hold("VQ000002.TIC");  // a flow line
    hold("VQ000003.TIC");  // neither
    msg("1.MSG", "/f/A.ZIP " + tic("VQ000001.TIC"));
    flow("outb/00fa0065.flo", "/f/B.ZIP\n^" + tic("VQ000002.TIC") + "\n");
    EXPECT_EQ(run_in(OutboundMode::Both).deleted, 1u);
    EXPECT_EQ(names_in(root_ / "HOLD"), (std::set<std::string>{"VQ000001.TIC", "VQ000002.TIC"}));

    // Without an outbound yet only the messages count.
    stdfs::remove_all(root_ / "outb");
    EXPECT_EQ(run_in(OutboundMode::Both).deleted, 1u);
    EXPECT_EQ(names_in(root_ / "HOLD"), std::set<std::string>{"VQ000001.TIC"});
}

TEST_F(BsoOrphanCleanup, AnUnreadablePendingListDeletesNothing) {
    hold("VQ000001.TIC");
    stdfs::create_directories(root_ / "marlock.pending");  // cannot be read as a list
    const OrphanCleanupResult r = run_in(OutboundMode::Bso);
    EXPECT_TRUE(r.withheld);
    EXPECT_TRUE(stdfs::exists(root_ / "HOLD" / "VQ000001.TIC"));
    EXPECT_NE(log_.str().find("Unable to read the pending list"), std::string::npos) << log_.str();
}

// The run's own messages are not read (here they could not be: shorter than a header), and the
// TICs it wrote are kept; every other message, also one spelt like ours in another case or one
// in the run's range of numbers that it passed over, is read as before.
TEST_F(OrphanCleanup, PassesOverTheRunsOwnMessagesAndKeepsItsTics) {
    const std::string dir = (root_ / "HOLD").string();
    OutboundDirectories written;
    written.first_number = 10;
    written.next_number = 13;
    written.passed_over = {11};
    written.tics_written.insert("VQ000010.TIC");
    written.tics_written.insert("VQ000012.TIC");
    write_file(root_ / "netmail" / "10.MSG", "ours");
    write_file(root_ / "netmail" / "12.MSG", "ours");
    msg("11.MSG", "/srv/files/A.ZIP " + dir + "/VQ111111.TIC");  // passed over: another's
    msg("12.msg", "/srv/files/B.ZIP " + dir + "/VQ121212.TIC");  // not our spelling
    msg("13.MSG", "/srv/files/C.ZIP " + dir + "/VQ131313.TIC");  // past our range
    for (const char* name : {"VQ000010.TIC", "VQ000012.TIC", "VQ111111.TIC", "VQ121212.TIC",
                             "VQ131313.TIC", "VQ999999.TIC"})
        hold(name);

    const OrphanCleanupResult r =
        del_old_tics(*fs_, (root_ / "netmail").string() + "/", "HOLD\\", console_, log_, &written);
    EXPECT_FALSE(r.withheld) << log_.str();
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(console_.str(), "  Deleting orphan tic VQ999999.TIC\r\n");
    EXPECT_EQ(names_in(root_ / "HOLD"),
              (std::set<std::string>{"VQ000010.TIC", "VQ000012.TIC", "VQ111111.TIC",
                                     "VQ121212.TIC", "VQ131313.TIC"}));
}

}  // namespace
}  // namespace marl

namespace marl {
namespace {

// A hatch writes a TIC and then the message that names it, holding HOLD shared meanwhile: the
// clean-up waits for it, and deletes nothing while it is writing, so the hatched TIC whose
// message is not there yet is never taken for an orphan.
TEST_F(OrphanCleanup, WaitsForAHatchWritingIntoHold) {
    hold("VQ777777.TIC");  // the hatch's TIC, its message still to come
    std::optional<NodeLock> hatching;
    {
        // The lock file as a clean-up leaves it (a reader never creates it).
        ASSERT_TRUE(NodeLock::take(root_.string(), kHoldLock, NodeLock::Mode::Exclusive, clock_,
                                   std::chrono::milliseconds(0), "busy"));
        Result<NodeLock> lock = NodeLock::take(
            root_.string(), kHoldLock, NodeLock::Mode::Shared, clock_,
            std::chrono::milliseconds(0), "busy");
        ASSERT_TRUE(lock) << lock.status().message();
        hatching.emplace(std::move(*lock));
    }
    const OrphanCleanupResult waited = run();
    EXPECT_TRUE(waited.withheld);
    EXPECT_EQ(waited.deleted, 0u);
    EXPECT_EQ(log_.str(), "No old tic deleted: " + (root_ / "HOLD").string() +
                              " is in use by a hatch\n");
    EXPECT_TRUE(stdfs::exists(root_ / "HOLD" / "VQ777777.TIC"));

    // The hatch wrote its message and let go: the TIC is named and stays; a real orphan goes.
    msg("1.MSG", "/srv/files/H.ZIP " + (root_ / "HOLD").string() + "/VQ777777.TIC");
    hold("VQ888888.TIC");
    hatching.reset();
    log_.str("");
    const OrphanCleanupResult after = run();
    EXPECT_FALSE(after.withheld);
    EXPECT_EQ(after.deleted, 1u);
    EXPECT_EQ(names_in(root_ / "HOLD"), std::set<std::string>{"VQ777777.TIC"});
}


// The hatch's spooled files go with the last TIC that names them: one a waiting TIC names stays
// (in either case), one whose TIC was an orphan goes with it, and an emptied numbered directory
// goes too.
TEST_F(OrphanCleanup, SpooledFilesGoOnceNoTicInHoldNamesThem) {
    const std::string dir = (root_ / "HOLD").string();
    write_file(root_ / "HOLD" / "VQ111111.TIC", "Area X\r\nFile NEWS.ZIP\r\n");  // its message waits
    write_file(root_ / "HOLD" / "VQ222222.TIC", "Area X\r\nFile SENT.ZIP\r\n");  // an orphan
    msg("1.MSG", (root_ / "S" / "news.zip").string() + " " + dir + "/VQ111111.TIC");
    stdfs::create_directories(root_ / "S" / "1");
    write_file(root_ / "S" / "news.zip", "waiting");
    write_file(root_ / "S" / "SENT.ZIP", "sent");
    write_file(root_ / "S" / "1" / "SENT.ZIP", "sent earlier");

    const OrphanCleanupResult r = run();
    EXPECT_EQ(r.deleted, 1u);
    EXPECT_EQ(names_in(root_ / "S"), (std::set<std::string>{"news.zip"}));
    EXPECT_NE(log_.str().find("Deleted spooled file " + (root_ / "S" / "SENT.ZIP").string() +
                              ": no TIC names it any more\n"),
              std::string::npos)
        << log_.str();

    stdfs::remove(root_ / "netmail" / "1.MSG");  // the mailer sent it
    log_.str("");
    EXPECT_EQ(run().deleted, 1u);
    EXPECT_EQ(names_in(root_ / "S"), std::set<std::string>{});
}

}  // namespace
}  // namespace marl
