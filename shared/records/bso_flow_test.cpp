/*
 * Checks append_flow_lines on real files in a TestTree, and flow_lists_tic on plain text. The
 * fixture joins the tree, a DosFs on it, a log, and a clock whose sleeps return at once, so a test
 * can count the waiting, change files during it and read what was said. A test plants busy flags,
 * flow files or directories, appends, then compares the returned FlowAppend, the tree and the log.
 * Several tests change the tree behind DosFs and call fs.forget() before the next append, so that
 * nothing it remembers decides the result.
 */
#include "shared/records/bso_flow.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>

#include <utime.h>

#include "shared/dos/clock.h"
#include "shared/dos/process_identity.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// The real time (the busy flag's age is taken from the disk), with sleeps that only run an
// action: a test decides what "another process" does while the dispatch waits.
class ScriptedClock final : public Clock {
public:
    // Time moves only by what was slept, in whole seconds from the start taken at construction:
    // 2500 ms slept gives start_ + 2.
    std::time_t now() const override { return start_ + slept_ms / 1000; }
    std::tm local(std::time_t t) const override { return inner_.local(t); }
    // The total is raised before on_sleep runs, so the action sees the current sleep already
    // counted.
    void sleep_for(std::chrono::milliseconds d) override {
        slept_ms += d.count();
        if (on_sleep) on_sleep();
    }
    long slept_ms = 0;
    // May stay empty: sleep_for tests it first, because calling an empty std::function throws.
    std::function<void()> on_sleep;

private:
    SystemClock inner_;
    std::time_t start_ = std::time(nullptr);
};

class FlowAppendTest : public ::testing::Test {
protected:
    // Fixes the stale age at 60 minutes and the owner at "test". MaybeDone is the default, so a
    // TIC already in the flow file is looked for unless a test asks for First. No BusyMemory is
    // passed, so one call knows nothing of an earlier call's wait.
    Result<FlowAppend> append(const FlowFile& flow, const FlowLines& lines,
                              std::chrono::milliseconds wait = kBusyWait,
                              FlowRepeat repeat = FlowRepeat::MaybeDone) {
        return append_flow_lines(fs, flow, lines, repeat, 60, wait, "test", log);
    }
    // Zone 2 is the root's own zone and the point is 0, so the files lie directly in outb. Net 250
    // is 00fa and node 101 is 0065, which gives 00fa0065.hlo and 00fa0065.bsy.
    FlowFile node_flow() const { return flow_file(tree.path("outb"), 2, {2, 250, 101, 0}, 'h'); }
    // Sets the access and modification times back from the real time, not from the scripted clock.
    // The ASSERT ends only this helper when utime fails; the calling test runs on.
    void age(const std::string& relative, std::time_t seconds) const {
        const std::time_t then = std::time(nullptr) - seconds;
        const struct utimbuf times{then, then};
        ASSERT_EQ(::utime(tree.path(relative).c_str(), &times), 0);
    }

    // The order of these members matters: fs is built from tree.root() and clock, so both must be
    // constructed before it and destroyed after it.
    testing::TestTree tree;
    ScriptedClock clock;
    DosFs fs{tree.root(), DriveMap{}, clock};
    std::ostringstream log;
    const FlowLines first{"/srv/files/NEWS.ZIP", "/srv/node/HOLD/VQ000001.TIC"};
    const FlowLines second{"/srv/files/MORE.ZIP", "/srv/node/HOLD/VQ000002.TIC"};
};

TEST_F(FlowAppendTest, AppendsBothLinesCreatingDirectoriesAndNeverTwice) {
    // Zone 1 is not the root's zone 2, so the path starts at outb.001. Net 100 and node 7 give
    // 00640007.pnt, and point 3 gives 00000003.flo.
    const FlowFile point = flow_file(tree.path("outb"), 2, {1, 100, 7, 3}, 'f');
    ASSERT_EQ(*append(point, first), FlowAppend::Appended);
    EXPECT_EQ(tree.read("outb.001/00640007.pnt/00000003.flo"),
              "/srv/files/NEWS.ZIP\n^/srv/node/HOLD/VQ000001.TIC\n");
    // The flow file stands alone in the directory, which shows that the busy flag was removed
    // again after the append.
    EXPECT_EQ(tree.names("outb.001/00640007.pnt"), std::vector<std::string>{"00000003.flo"});

    ASSERT_EQ(*append(point, second), FlowAppend::Appended);
    // The same TIC again (a repeated step after a crash) adds nothing.
    ASSERT_EQ(*append(point, first), FlowAppend::AlreadyListed);
    EXPECT_EQ(tree.read("outb.001/00640007.pnt/00000003.flo"),
              "/srv/files/NEWS.ZIP\n^/srv/node/HOLD/VQ000001.TIC\n"
              "/srv/files/MORE.ZIP\n^/srv/node/HOLD/VQ000002.TIC\n");
    // With no flag in the way the append neither waits nor has anything to say.
    EXPECT_EQ(clock.slept_ms, 0);
    EXPECT_EQ(log.str(), "");
}

TEST_F(FlowAppendTest, AFreshTicIsAppendedWithoutReadingTheList) {
    tree.make_dir("outb");
    // The same TIC is listed here on purpose: with MaybeDone this would end in AlreadyListed.
    tree.write("outb/00fa0065.hlo", "^/srv/node/HOLD/VQ000001.TIC");  // no line end
    // First: the flow file is not searched (the TIC was written just now), only its end looked at.
    ASSERT_EQ(*append(node_flow(), first, kBusyWait, FlowRepeat::First), FlowAppend::Appended);
    // The TIC now stands twice, and the old last line was given its missing end before the new
    // lines.
    EXPECT_EQ(tree.read("outb/00fa0065.hlo"),
              "^/srv/node/HOLD/VQ000001.TIC\n/srv/files/NEWS.ZIP\n^/srv/node/HOLD/VQ000001.TIC\n");
}

TEST_F(FlowAppendTest, ExistingFilesAndDirectoriesAreFoundWhateverTheirCase) {
    tree.make_dir("OUTB");
    // The old content mixes CRLF, a sent mark and a missing line end, and its names are in upper
    // case while flow_file asks for lower case. The expected text below keeps the old bytes as
    // they were.
    tree.write("OUTB/00FA0065.HLO", "/srv/files/OLD.ZIP\r\n~^/srv/node/HOLD/VQ000002.TIC");
    const FlowFile flow = flow_file(tree.path("outb"), 2, {2, 250, 101, 0}, 'h');
    ASSERT_EQ(*append(flow, first), FlowAppend::Appended);
    // A line marked sent still lists its TIC.
    ASSERT_EQ(*append(flow, second), FlowAppend::AlreadyListed);
    // A single name at each level proves that no lower-case twin was made beside the existing
    // directory or file.
    EXPECT_EQ(tree.names(), std::vector<std::string>{"OUTB"});
    EXPECT_EQ(tree.names("OUTB"), std::vector<std::string>{"00FA0065.HLO"});
    // The last line had no end: ours start on a line of their own.
    EXPECT_EQ(tree.read("OUTB/00FA0065.HLO"),
              "/srv/files/OLD.ZIP\r\n~^/srv/node/HOLD/VQ000002.TIC\n"
              "/srv/files/NEWS.ZIP\n^/srv/node/HOLD/VQ000001.TIC\n");
}

TEST_F(FlowAppendTest, ABusyNodeIsWaitedForThenLeftAlone) {
    tree.make_dir("outb");
    // The flag was written just now, so it is far below the 60 minutes and its owner has to be
    // waited for.
    tree.write("outb/00fa0065.bsy", "binkd 4242\n");
    tree.write("outb/00fa0065.hlo", "/srv/files/OLD.ZIP\n");
    ASSERT_EQ(*append(node_flow(), first), FlowAppend::Busy);
    // The sleeps add up to exactly the allowed wait, so the last one does not run past it.
    EXPECT_EQ(clock.slept_ms, kBusyWait.count());
    // The other program's flag must keep its text: giving up must neither rewrite nor remove it.
    EXPECT_EQ(tree.read("outb/00fa0065.bsy"), "binkd 4242\n");
    EXPECT_EQ(tree.read("outb/00fa0065.hlo"), "/srv/files/OLD.ZIP\n");

    // The flag in another case is the same flag.
    std::filesystem::rename(tree.path("outb/00fa0065.bsy"), tree.path("outb/00FA0065.BSY"));
    fs.forget();
    // A wait of zero still looks at the flag, and answers Busy without sleeping.
    ASSERT_EQ(*append(node_flow(), first, std::chrono::milliseconds{0}), FlowAppend::Busy);
    EXPECT_EQ(tree.read("outb/00fa0065.hlo"), "/srv/files/OLD.ZIP\n");
}

TEST_F(FlowAppendTest, AFlagReleasedDuringTheWaitIsTakenThen) {
    tree.make_dir("outb");
    tree.write("outb/00fa0065.bsy", "");
    clock.on_sleep = [&] {
        // Plays the other process letting go during the third poll; the comparison is exact so
        // that the flag is removed once.
        if (clock.slept_ms == 3 * kBusyPoll.count()) std::filesystem::remove(tree.path("outb/00fa0065.bsy"));
        // While we wait, the flag is never ours: nothing is written yet.
        EXPECT_FALSE(tree.exists("outb/00fa0065.hlo"));
    };
    ASSERT_EQ(*append(node_flow(), first), FlowAppend::Appended);
    // The flag is taken at the first look after its removal: three polls slept and not a fourth.
    EXPECT_EQ(clock.slept_ms, 3 * kBusyPoll.count());
    EXPECT_EQ(tree.names("outb"), std::vector<std::string>{"00fa0065.hlo"});
}

TEST_F(FlowAppendTest, AStaleFlagIsTakenOverAndSaidSo) {
    tree.make_dir("outb");
    tree.write("outb/00fa0065.bsy", "dead 1\n");
    // 61 minutes against the limit of 60, so the flag counts as stale and is taken over with no
    // sleep at all.
    age("outb/00fa0065.bsy", 61 * 60);
    ASSERT_EQ(*append(node_flow(), first), FlowAppend::Appended);
    EXPECT_EQ(clock.slept_ms, 0);
    EXPECT_EQ(tree.names("outb"), std::vector<std::string>{"00fa0065.hlo"});
    EXPECT_NE(log.str().find("Taking over the stale busy flag " + tree.path("outb") +
                             "/00fa0065.bsy (61 minutes old)"),
              std::string::npos)
        << log.str();

    // Younger than the age: still busy.
    tree.write("outb/00fa0065.bsy", "");
    // 59 minutes is one short of the limit. The first append released its own flag, so this one
    // had to be written anew.
    age("outb/00fa0065.bsy", 59 * 60);
    fs.forget();
    EXPECT_EQ(*append(node_flow(), second, std::chrono::milliseconds{0}), FlowAppend::Busy);
}

TEST_F(FlowAppendTest, AFlagOfOursWhoseRunIsGoneIsTakenOverAtOnce) {
    const ProcessIdentity me = this_process();
    ASSERT_FALSE(me.host.empty());
    // The cases below need a process id that is surely not running, so the test stops here if this
    // one is.
    ASSERT_FALSE(process_running(2147483646));
    tree.make_dir("outb");
    // A flag is taken over early only when its host is this one, its program is ours and its
    // process is gone. Each refused row breaks one of these conditions or leaves out the text
    // needed to tell, and the flag then stays until its age decides.
    const struct {
        std::string flag;
        bool taken;
    } cases[] = {
        {busy_flag_text({2147483646, me.host}, "Marlock v2.03"), true},  // killed run of ours
        {std::to_string(me.pid) + " " + me.host + " Marlock v2.03\n", false},  // this process
        {"1 " + me.host + " Marlock v2.00\n", false},            // a process that runs
        {"2147483646 other-host Marlock v2.03\n", false},        // another host's: by age only
        {"2147483646 " + me.host + " binkd\n", false},           // another program's
        {"2147483646\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        tree.write("outb/00fa0065.bsy", c.flag);
        // The flow file of the row before is removed so that each row starts with nothing but its
        // flag.
        std::filesystem::remove(tree.path("outb/00fa0065.hlo"));
        fs.forget();
        log.str("");
        // The zero wait makes a refused row answer Busy at once.
        const Result<FlowAppend> got = append(node_flow(), first, std::chrono::milliseconds{0});
        ASSERT_TRUE(got) << c.flag;
        EXPECT_EQ(*got, c.taken ? FlowAppend::Appended : FlowAppend::Busy) << c.flag;
        // After a takeover the flag is gone, since the append releases it when done; otherwise the
        // planted one must still be there.
        EXPECT_EQ(tree.exists("outb/00fa0065.bsy"), !c.taken) << c.flag;
        EXPECT_EQ(log.str().find("of a run that is gone") != std::string::npos, c.taken) << c.flag;
    }
}

TEST_F(FlowAppendTest, PathsThatCannotStandOnAFlowLineAreRefused) {
    // Both paths must be absolute and free of line ends. A newline inside a path would start
    // another line, so the third pair would list /etc/passwd for sending.
    for (const FlowLines& bad : {FlowLines{"files/NEWS.ZIP", first.tic},
                                 FlowLines{first.file, "HOLD/VQ000001.TIC"},
                                 FlowLines{"/srv/NEWS.ZIP\n/etc/passwd", first.tic},
                                 FlowLines{first.file, "/srv/HOLD/VQ000001.TIC\r"},
                                 FlowLines{"", first.tic}}) {
        EXPECT_FALSE(append(node_flow(), bad)) << bad.file << " " << bad.tic;
    }
    // The refusal comes before anything is made on disk, the outbound directory included.
    EXPECT_FALSE(tree.exists("outb"));
}

// Links, pipes and directories where the node's files go: refused with a code that defers the
// node (never written through), the path and what it is named.
TEST_F(FlowAppendTest, ANameInTheOutboundThatIsNoRegularFileIsRefused) {
    // The target of the planted flow file link: an append that followed the link would change this
    // text.
    tree.write("private", "secret\n");
    const FlowFile point = flow_file(tree.path("outb"), 2, {2, 250, 101, 3}, 'f');
    // The planting is a function, not done at once, because the loop empties the outbound before
    // each case.
    struct Case {
        const char* what;
        std::function<void()> plant;
        FlowFile flow;
        std::string said;
    };
    const Case cases[] = {
        {"flow file linked", [&] {
             std::filesystem::create_symlink(tree.path("private"), tree.path("outb/00fa0065.hlo"));
         }, node_flow(), tree.path("outb/00fa0065.hlo") + " is a symbolic link, not a regular file"},
        {"flow file a directory", [&] { tree.make_dir("outb/00fa0065.hlo"); }, node_flow(),
         tree.path("outb/00fa0065.hlo") + " is a directory"},
        {"point directory linked", [&] {
             std::filesystem::create_symlink(tree.root(), tree.path("outb/00fa0065.pnt"));
         }, point, tree.path("outb/00fa0065.pnt") + " is a symbolic link, not a directory"},
        {"zone directory linked", [&] {
             std::filesystem::create_symlink(tree.root(), tree.path("outb.003"));
         }, flow_file(tree.path("outb"), 2, {3, 250, 101, 3}, 'f'),
         tree.path("outb.003") + " is a symbolic link, not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not what it points to, so the tree root behind the
        // planted links survives. outb.003 lies beside outb and needs its own removal.
        std::filesystem::remove_all(tree.path("outb"));
        std::filesystem::remove(tree.path("outb.003"));
        tree.make_dir("outb");
        c.plant();
        fs.forget();
        const Result<FlowAppend> got = append(c.flow, first);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.status().error_code(), kOutboundNameRefused);
        EXPECT_EQ(got.status().message(), c.said + " (nothing is written through it)");
        EXPECT_FALSE(tree.exists("outb/00fa0065.bsy"));  // released
    }
    EXPECT_EQ(tree.read("private"), "secret\n");
    // The point directory's link leads to the tree's root, so a write through it would leave the
    // point's flow file here.
    EXPECT_FALSE(tree.exists("00000003.flo"));
    EXPECT_FALSE(tree.exists("00fa0065.pnt"));  // nothing made through the zone's link
}

// With the run's memory a node waited for in vain is not waited for again; a flag that is no
// file is named once, and taken over once it is stale.
TEST_F(FlowAppendTest, TheRunWaitsOnceForABusyNodeAndNamesAnOddFlagOnce) {
    tree.make_dir("outb/00fa0065.bsy");
    BusyMemory memory;
    // Only the first round sleeps. The next two find the node in memory and answer Busy at once,
    // so the total stays at one kBusyWait and the odd flag is named once.
    for (int i = 0; i < 3; ++i) {
        const Result<FlowAppend> got =
            append_flow_lines(fs, node_flow(), first, FlowRepeat::First, 60, kBusyWait, "test",
                              log, &memory);
        ASSERT_TRUE(got) << got.status().message();
        EXPECT_EQ(*got, FlowAppend::Busy);
    }
    EXPECT_EQ(clock.slept_ms, kBusyWait.count());
    const std::string said = "  The busy flag " + tree.path("outb/00fa0065.bsy") +
                             " is a directory, not a file: the node counts as busy until it is 60 "
                             "minutes old\n";
    EXPECT_EQ(log.str(), said);

    age("outb/00fa0065.bsy", 61 * 60);
    log.str("");
    // The directory's own age is judged like that of a file: 61 minutes is past the limit.
    ASSERT_EQ(*append(node_flow(), first), FlowAppend::Appended);
    EXPECT_EQ(log.str(), "  Taking over the stale busy flag " + tree.path("outb/00fa0065.bsy") +
                             " (a directory, 61 minutes old)\n");
}

TEST(FlowListsTic, OnlyADeleteLineOfThatTicCounts) {
    const std::string tic = "/n/HOLD/VQ000001.TIC";
    // A line counts when it is the delete mark and the whole path, with or without the sent mark
    // before it. CRLF or a missing last line end makes no difference, but a longer path such as
    // the .bak one does.
    const struct { std::string_view text; bool listed; } cases[] = {
        {"^/n/HOLD/VQ000001.TIC\n", true},
        {"/f/A.ZIP\r\n^/n/HOLD/VQ000001.TIC\r\n", true},
        {"~^/n/HOLD/VQ000001.TIC\n", true},
        {"^/n/HOLD/VQ000001.TIC", true},
        {"/n/HOLD/VQ000001.TIC\n", false},   // sent but never deleted: not our line
        {"#/n/HOLD/VQ000001.TIC\n", false},
        {"^/n/HOLD/VQ000001.TIC.bak\n", false},
        {"^/m/HOLD/VQ000001.TIC\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(flow_lists_tic(c.text, tic), c.listed) << c.text;
}

}  // namespace
}  // namespace marl
