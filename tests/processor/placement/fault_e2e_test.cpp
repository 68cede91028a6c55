// Each directory marlock writes into, in turn full or read-only (a small tmpfs mounted over it,
// so the test needs root; it is skipped with a message otherwise): the run defers the work it
// cannot write, says why and ends with status 2; once the fault is lifted the next run finishes
// it with nothing lost and nothing done twice.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "tests/processor/placement/node_invariant.h"

namespace marl::placement_e2e {
namespace {

namespace stdfs = std::filesystem;

enum class Fault { Full, ReadOnly };

// A tmpfs over a directory for the life of the object.
class SmallMount {
public:
    explicit SmallMount(stdfs::path dir) : dir_(std::move(dir)) {
        stdfs::create_directories(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Makes the fault; false when it could not be made.
    bool impose(Fault fault) {
        if (fault == Fault::ReadOnly)
            return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
        std::ofstream filler(dir_ / ".filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
        return true;
    }
    void lift(Fault fault) {
        if (fault == Fault::ReadOnly) {
            ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT, "size=256k"), 0)
                << std::strerror(errno);
        } else {
            stdfs::remove(dir_ / ".filler");
        }
    }

private:
    stdfs::path dir_;
    bool mounted_ = false;
    std::string error_;
};

struct Case {
    const char* dir;  // below the node's root
    Fault fault;
    const char* reason;  // the system's text, on standard output and standard error
};

TEST(Faults, EachWrittenDirectoryFullOrReadOnlyDefersThenTheNextRunFinishesOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const Case cases[] = {
        {"C/HOLD", Fault::Full, "No space left on device"},
        {"C/HOLD", Fault::ReadOnly, "Read-only file system"},
        {"M", Fault::Full, "No space left on device"},
        {"M", Fault::ReadOnly, "Read-only file system"},
        {"C/DUPES", Fault::Full, "No space left on device"},
        {"C/DUPES", Fault::ReadOnly, "Read-only file system"},
        {"C/WORK", Fault::Full, "No space left on device"},
        {"C/WORK", Fault::ReadOnly, "Read-only file system"},
        {"V/AREA2", Fault::Full, "No space left on device"},
        {"V/AREA2", Fault::ReadOnly, "Read-only file system"},
        {"A", Fault::Full, "No space left on device"},
        {"B", Fault::ReadOnly, "Read-only file system"},
        {"I", Fault::ReadOnly, "Read-only file system"},
    };
    const std::vector<Arrival> arrivals = four_arrivals();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + (c.fault == Fault::Full ? " full" : " read-only"));
        PlacementNode node;
        node.write_config();
        SmallMount mount(node.root / c.dir);
        if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
        receive_all(node, arrivals);
        ASSERT_TRUE(mount.impose(c.fault));

        const RunResult faulty = node.run();
        EXPECT_EQ(faulty.status, 2) << faulty.out << faulty.err;
        EXPECT_NE(faulty.out.find(c.reason), std::string::npos) << faulty.out;
        EXPECT_NE(faulty.err.find("  Work deferred to the next run: "), std::string::npos)
            << faulty.err;
        EXPECT_NE(faulty.err.find(c.reason), std::string::npos) << faulty.err;
        // Still deferred while the fault lasts; nothing is refused meanwhile.
        const RunResult again = node.run();
        EXPECT_EQ(again.status, 2) << again.out;

        mount.lift(c.fault);
        const RunResult mended = node.run();
        EXPECT_EQ(mended.status, 0) << mended.out << mended.err;
        const std::vector<std::string> problems = broken_invariants(node, arrivals);
        EXPECT_TRUE(problems.empty()) << describe(problems) << "faulty run:\n"
                                      << faulty.out << "mended run:\n" << mended.out;
        // Nothing refused for good: with the inbound read-only a refusal cannot even be recorded,
        // and the TIC is looked at again once it can.
        for (const RunResult* r : {&faulty, &again, &mended}) {
            if (std::string_view(c.dir) != "I") {
                EXPECT_EQ(r->out.find("Bad Tic"), std::string::npos) << r->out;
            }
        }
    }
}

}  // namespace
}  // namespace marl::placement_e2e

namespace marl::placement_e2e {
namespace {

// A refused TIC in an inbound directory that cannot be written keeps its name, and the log says
// why after the rename line that did not come true.
TEST(Faults, ARefusalInAReadOnlyInboundSaysTheRenameDidNotHappen) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    PlacementNode node;
    node.write_config();
    SmallMount mount(node.root / "I");
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
    node.receive("NOSUCH", "ONE.ZIP", "one", "One", 762868800);
    ASSERT_TRUE(mount.impose(Fault::ReadOnly));
    const RunResult r = node.run();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Bad Tic: Unknown Area\nrename to C:\\I\\IN000001.BAR\n"
                         "  Deferred C:\\I\\IN000001.TIC: cannot write the inbound directory, "
                         "the TIC keeps its name: "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Read-only file system\n"), std::string::npos) << r.out;
    EXPECT_TRUE(stdfs::exists(node.dir("I") / "IN000001.TIC"));
}

}  // namespace
}  // namespace marl::placement_e2e
