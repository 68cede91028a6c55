/*
 * Checks how DosFs share modes contend for a file, both between two DosFs objects in one process
 * and against a lock held by a forked child. Most tests run on a fixed clock, so back-off is
 * measured by adding up the requested sleeps instead of waiting. The child signals over one pipe
 * once it has tried the lock, and keeps it until the parent closes another.
 */
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/dos/dos_fs.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

class LockTest : public ::testing::Test {
protected:
    void SetUp() override { tree.write("FILES.BBS", "contents"); }
    testing::TestTree tree;
    FixedClock clock{1000};
};

TEST_F(LockTest, TwoContextsInOneProcessContend) {
    DosFs first(tree.root(), DriveMap{}, clock);
    DosFs second(tree.root(), DriveMap{}, clock);
    // Opened in lower case on purpose: both spellings must resolve to the one stored file, or the
    // two objects would not contend.
    Result<File> held = first.open("files.bbs", OpenMode::ReadWrite, Share::DenyWrite);
    ASSERT_TRUE(held) << held.status().message();

    Result<File> refused =
        second.open("FILES.BBS", OpenMode::Append, Share::DenyWrite, RetryPolicy::eleven());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().error_code(), EAGAIN);
    // Ten back-offs between eleven attempts: 10, 20, 40, 80, 160, then the 200 ms ceiling.
    EXPECT_EQ(clock.slept_ms(), 10 + 20 + 40 + 80 + 160 + 5 * 200);

    // Deny-none opens are not locked out, and a lone attempt does not wait at all.
    EXPECT_TRUE(second.open("FILES.BBS", OpenMode::Read));
    const long before = clock.slept_ms();
    EXPECT_FALSE(second.open("FILES.BBS", OpenMode::ReadWrite, Share::DenyWrite));
    EXPECT_EQ(clock.slept_ms(), before);

    // Closing the file gives up its lock, so the same single attempt that was just refused now
    // succeeds.
    ASSERT_TRUE(held->close());
    EXPECT_TRUE(second.open("FILES.BBS", OpenMode::ReadWrite, Share::DenyWrite));
}

TEST_F(LockTest, TruncatingOpenLeavesALockedFileAlone) {
    DosFs first(tree.root(), DriveMap{}, clock);
    DosFs second(tree.root(), DriveMap{}, clock);
    Result<File> held = first.open("FILES.BBS", OpenMode::ReadWrite, Share::DenyWrite);
    ASSERT_TRUE(held);
    // The contents check matters as much as the refusal: truncating during the open itself would
    // empty the file before the lock was tried.
    EXPECT_FALSE(second.open("FILES.BBS", OpenMode::CreateTruncate, Share::DenyWrite));
    EXPECT_EQ(tree.read("FILES.BBS"), "contents");
}

TEST_F(LockTest, ReadersThatDenyWritingShare) {
    DosFs fs(tree.root(), DriveMap{}, clock);
    Result<File> reader = fs.open("FILES.BBS", OpenMode::Read, Share::DenyWrite);
    ASSERT_TRUE(reader) << reader.status().message();
    EXPECT_TRUE(fs.open("FILES.BBS", OpenMode::Read, Share::DenyWrite));
    EXPECT_FALSE(fs.open("FILES.BBS", OpenMode::ReadWrite, Share::DenyWrite));
}

// A child process takes the lock and holds it until the parent closes the pipe to it.
class LockingChild {
public:
    explicit LockingChild(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // Opened after the fork, so the child has an open file description of its own. OFD
            // locks belong to that description, not to the process.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            // Zeroed start and length cover the whole file, and l_pid must be 0 for OFD lock
            // commands.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'L' : 'E';
            // _exit skips the exit handlers and buffered output inherited from the test process.
            if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
            char ignored;
            // Blocks until end of file, which comes only when no write end is open; that is why
            // the child closed its own copy above.
            while (::read(release[0], &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_fd_ = release[1];
        char answer = 0;
        // Waits for the child's answer, so the lock is already held when the constructor returns.
        // A child that died early gives end of file and leaves this false.
        locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
        ::close(ready[0]);
    }
    ~LockingChild() { release(); }
    bool locked() const { return locked_; }
    // May be called twice, since the destructor calls it again. The pipe is closed before waiting,
    // because the child exits only on that end of file; after the wait its lock is gone.
    void release() {
        if (release_fd_ >= 0) ::close(release_fd_);
        release_fd_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool locked_ = false;
};

TEST_F(LockTest, LockHeldByAnotherProcessIsWaitedForThenRefused) {
    // The child holds its lock in real time, so this test uses the real clock and short delays.
    SystemClock system_clock;
    DosFs fs(tree.root(), DriveMap{}, system_clock);
    LockingChild child(tree.path("FILES.BBS"));
    ASSERT_TRUE(child.locked());

    const auto start = std::chrono::steady_clock::now();
    // Three attempts have two waits between them: 5 ms, then double that, which just meets the 10
    // ms ceiling.
    Result<File> refused =
        fs.open("files.bbs", OpenMode::ReadWrite, Share::DenyWrite,
                RetryPolicy{3, std::chrono::milliseconds{5}, std::chrono::milliseconds{10}});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().error_code(), EAGAIN);
    EXPECT_NE(refused.status().message().find("in use"), std::string::npos);
    EXPECT_GE(waited, std::chrono::milliseconds{15});  // 5 ms, then 10 ms
    EXPECT_LT(waited, std::chrono::seconds{5});

    child.release();
    EXPECT_TRUE(fs.open("files.bbs", OpenMode::ReadWrite, Share::DenyWrite));
}

}  // namespace
}  // namespace marl
