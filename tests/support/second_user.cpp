/*
 * Makes a throwaway account with useradd and runs processes under it. Each such process is forked
 * from the root test process and drops to the new user before it acts. A lock holder talks to its
 * parent over two pipes: one carries a single byte saying whether the lock was taken, the other
 * keeps it alive until the parent closes its end.
 */
#include "tests/support/second_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace marl::test {

namespace {

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// In a child: becomes the user for good.
void become(uid_t uid, gid_t gid) {
    // Groups and gid go first: after setuid the process no longer has the privilege to change
    // them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(120);
}

int exit_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

SecondUser::SecondUser() {
    if (::geteuid() != 0) {
        why_ = "not root: no second user can be made";
        return;
    }
    name_ = "marlt" + std::to_string(::getpid());
    if (shell("useradd --no-create-home --shell /usr/sbin/nologin " + name_ + " >/dev/null 2>&1") != 0) {
        why_ = "useradd " + name_ + " failed";
        return;
    }
    const passwd* pw = ::getpwnam(name_.c_str());
    if (pw == nullptr) {
        why_ = "no passwd entry for " + name_;
        // uid_ is still unset here, so the destructor would not remove the account.
        shell("userdel " + name_ + " >/dev/null 2>&1");
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
}

SecondUser::~SecondUser() {
    release_lock();
    if (uid_) shell("userdel " + name_ + " >/dev/null 2>&1");
}

bool SecondUser::hold_lock(const std::string& path, Lock lock) {
    release_lock();
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        become(*uid_, gid_);
        const int fd = ::open(path.c_str(), O_RDONLY);
        bool locked = fd >= 0;
        if (locked && lock == Lock::RecordRead) {
            // Zero start and length cover the whole file, however far it grows.
            struct flock range {};
            range.l_type = F_RDLCK;
            range.l_whence = SEEK_SET;
            locked = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
        } else if (locked) {
            // LOCK_NB makes a conflicting lock answer 'E' at once; a blocking call would leave the
            // parent stuck in its read.
            locked = ::flock(fd, (lock == Lock::FlockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
        }
        const char answer = locked ? 'L' : 'E';
        if (::write(ready[1], &answer, 1) != 1 || !locked) ::_exit(1);
        char ignored;
        // Blocks until end of file on the pipe; exiting then drops the lock.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 'E';
    // A child that dies before answering, as when become() exits with 120, gives end of file and
    // counts as 'E'.
    if (::read(ready[0], &answer, 1) != 1) answer = 'E';
    ::close(ready[0]);
    // Recorded before the answer is checked, so that release_lock() also reaps a failed child.
    holder_ = pid;
    release_fd_ = release[1];
    if (answer != 'L') {
        release_lock();
        return false;
    }
    return true;
}

void SecondUser::release_lock() {
    if (holder_ < 0) return;
    ::close(release_fd_);
    // Waiting before the close would hang, as the holder exits only once the pipe closes.
    exit_status(holder_);
    holder_ = -1;
    release_fd_ = -1;
}

int SecondUser::run(const std::string& command) const {
    const pid_t pid = ::fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        become(*uid_, gid_);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return exit_status(pid);
}

}  // namespace marl::test
