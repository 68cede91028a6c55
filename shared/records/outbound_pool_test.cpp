// The dispatch with a worker pool against the dispatch in one thread: the same files, names,
// numbers, console and log, and where another program took a name meanwhile, still nothing
// overwritten and every node served.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "shared/dos/clock.h"
#include "shared/dos/worker_pool.h"
#include "shared/records/link_expansion.h"
#include "shared/records/outbound_dispatch.h"
#include "shared/records/tic_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 12;

// One node tree (HOLD, NETMAIL, the attached file) and a forwarding dispatch over it.
class Node {
public:
    explicit Node(const std::string& attached_name = "NEWS.ZIP") {
        fs::create_directories(root / "HOLD");
        fs::create_directories(root / "NETMAIL");
        fs::create_directories(root / "FILES");
        test::write_file(root / "FILES" / attached_name, "zip bytes");
        dir.mail.set((root / "NETMAIL").string() + "/");
        for (int k = 1; k <= kNodes; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            nodes[slot].to = {2, 250, static_cast<std::uint16_t>(100 + k), 0};
            nodes[slot].from = {2, 250, 999, 0};
            nodes[slot].password.set("PW");
            area.nodes.set(k, true);
            area.send.set(k, k != 4);  // one linked node takes nothing
            area.crash.set(k, k % 3 == 0);
        }
        attached = (root / "FILES" / attached_name).string();
    }

    // Runs the dispatch (with `pool` when given) and returns everything it left: files by
    // directory and name, console, log, the last names and the next number.
    // `on_record`: names on record in the run's journals, never to be drawn.
    std::map<std::string, std::string> dispatch(WorkerPool* pool, std::uint32_t newmsg = 57,
                                                const std::vector<std::string>& on_record = {}) {
        DosFs dosfs(root.string(), DriveMap{}, clock);
        DosRandom random(7);
        std::ostringstream console, log;
        DispatchContext ctx(dosfs, random, console, log, DispatchForm::Forwarding, dir, nodes);
        ctx.AreaNodes = get_nodes(area, nodes);
        ctx.curtime = clock.now();
        ctx.stm = clock.local(ctx.curtime);
        ctx.newmsg = newmsg;
        ctx.attached_file = attached;
        ctx.tickout.area = "Area NEWS";
        ctx.tickout.file = "File NEWS.ZIP";
        ctx.tickout.seenby = "Seenby 2:250/107\r\n";  // one node has it already
        ctx.pool = pool;
        OutboundDirectories dirs;
        for (const std::string& name : on_record) dirs.tics_on_record.insert(name);
        if (!on_record.empty()) ctx.directories = &dirs;  // else the dispatch lists NETMAIL
        test_n_send(ctx);

        std::map<std::string, std::string> out;
        for (const char* d : {"HOLD", "NETMAIL"})
            for (const std::string& name : test::names_in(root / d))
                out[std::string(d) + "/" + name] = test::read_file(root / d / name);
        out["console"] = console.str();
        out["log"] = log.str();
        out["ticname"] = ctx.ticname;
        out["maillk"] = ctx.maillk.substr(ctx.maillk.rfind('/') + 1);
        out["newmsg"] = std::to_string(ctx.newmsg);
        // Each node's outcome, in list order, as the hatch program reports it.
        for (const NodeOutcome& o : ctx.outcomes)
            out["outcomes"] += o.nodenum + " " + (o.status ? "ok " + o.ticname + " " + o.message
                                                           : std::to_string(o.status.error_code())) +
                               "\n";
        return out;
    }

    // The same tree under another root reads the same once the root is taken out of the texts.
    std::map<std::string, std::string> relative(std::map<std::string, std::string> out) const {
        const std::string prefix = root.string();
        for (auto& [name, text] : out)
            for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
                text.replace(at, prefix.size(), "<root>");
        return out;
    }

    const test::TempDir temp{"op"};
    const fs::path root = temp.path();
    FixedClock clock{762893110, 0, "UTC"};
    TICDIR dir;
    NodeTable nodes{};
    TICAREA area;
    std::string attached;
};

TEST(DispatchByPool, WritesWhatTheDispatchInOneThreadWrites) {
    for (const unsigned workers : {1u, 2u, 4u, 8u}) {  // 1: no threads, the same rounds
        SCOPED_TRACE(workers);
        WorkerPool pool(workers);
        Node alone, pooled;
        // A message spelt another way above the first number is passed over in both.
        for (Node* n : {&alone, &pooled}) test::write_file(n->root / "NETMAIL" / "60.msg", "old");
        const auto expected = alone.relative(alone.dispatch(nullptr));
        const auto got = pooled.relative(pooled.dispatch(&pool));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.at("newmsg"), std::to_string(57 + kNodes - 2 + 1));  // 60 passed over
    }
}

TEST(DispatchByPool, NodesWhoseMessageCannotBeWrittenReadAsInOneThread) {
    // A blank in the attached file's path: every node's TIC is written, then removed with the
    // report, the same lines in the same order as without the pool.
    WorkerPool pool(4);
    Node alone("NEWS A.ZIP"), pooled("NEWS A.ZIP");
    const auto expected = alone.relative(alone.dispatch(nullptr));
    const auto got = pooled.relative(pooled.dispatch(&pool));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.count("HOLD/" + got.at("ticname")), 0u);
    EXPECT_NE(got.at("log").find("Attachment path with a blank"), std::string::npos);
}

TEST(DispatchByPool, NamesAndNumbersTakenMeanwhileAreNeverOverwritten) {
    WorkerPool pool(4);
    Node node;
    // Files of exactly the names the workers are given, which the one-thread dispatch would
    // have drawn and numbered: the exclusive create refuses them and the node is served anew.
    DosRandom same_seed(7);
    const std::string first_tic = draw_tic_name(same_seed);
    test::write_file(node.root / "HOLD" / first_tic, "a TIC waiting for its mailer");
    test::write_file(node.root / "NETMAIL" / "59.MSG", "someone else's message");
    const auto out = node.dispatch(&pool);

    EXPECT_EQ(out.at("HOLD/" + first_tic), "a TIC waiting for its mailer");
    EXPECT_EQ(out.at("NETMAIL/59.MSG"), "someone else's message");
    EXPECT_EQ(out.at("log"), "");
    // Every node served has one message and one TIC, and each message names its own TIC.
    std::size_t messages = 0;
    for (const auto& [name, bytes] : out) {
        if (name.rfind("NETMAIL/", 0) != 0 || name == "NETMAIL/59.MSG") continue;
        ++messages;
        const std::string subject(bytes.c_str() + 72);
        const std::string tic = subject.substr(subject.rfind('/') + 1);
        EXPECT_EQ(out.count("HOLD/" + tic), 1u) << name;
    }
    EXPECT_EQ(messages, static_cast<std::size_t>(kNodes - 2));
    EXPECT_EQ(out.size(), 2 * messages + 2 + 6);  // + the two others' files + the texts
}

// The workers' names are drawn past the names on record, as the dispatch in one thread draws them.
TEST(DispatchByPool, NamesOnRecordAreNeverDrawn) {
    WorkerPool pool(4);
    Node alone, pooled;
    DosRandom same_seed(7);
    std::vector<std::string> on_record;
    for (int k = 0; k < 3; ++k) on_record.push_back(draw_tic_name(same_seed));
    const auto expected = alone.relative(alone.dispatch(nullptr, 57, on_record));
    const auto got = pooled.relative(pooled.dispatch(&pool, 57, on_record));
    EXPECT_EQ(got, expected);
    for (const std::string& name : on_record) EXPECT_EQ(got.count("HOLD/" + name), 0u) << name;
    std::size_t tics = 0;
    for (const auto& [name, bytes] : got) tics += name.rfind("HOLD/", 0) == 0;
    EXPECT_EQ(tics, static_cast<std::size_t>(kNodes - 2));
}

}  // namespace
}  // namespace marl
