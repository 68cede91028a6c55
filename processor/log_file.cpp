/*
 * Gathers streamed text in pending_ and passes it to the descriptor line by line. No put area is
 * set, so single characters arrive through overflow, which hands them to xsputn, where a newline
 * triggers the writing. After a failed write, xsputn refuses all further text.
 */
#include "processor/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace marl {

Result<int> AppendLineBuffer::open_for_append(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return Status::from_errno("Unable to open the log " + path, errno);
    return fd;
}

AppendLineBuffer::~AppendLineBuffer() {
    if (!pending_.empty()) write_whole(pending_.data(), pending_.size());
    ::close(fd_);
}

bool AppendLineBuffer::write_whole(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            healthy_ = false;
            // A write that returns 0 sets no errno, so ENOSPC is recorded for it.
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void AppendLineBuffer::write_complete_lines() {
    std::size_t start = 0;
    for (std::size_t eol = pending_.find('\n'); eol != std::string::npos;
         eol = pending_.find('\n', start)) {
        if (!write_whole(pending_.data() + start, eol + 1 - start)) break;
        start = eol + 1;
    }
    // With "one\ntw" pending, start ends at 4 and "tw" stays for the next call.
    pending_.erase(0, start);
}

AppendLineBuffer::int_type AppendLineBuffer::overflow(int_type c) {
    // An eof argument carries no character to store; not_eof turns it into a value that reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize AppendLineBuffer::xsputn(const char* s, std::streamsize n) {
    if (!healthy_) return 0;
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos) write_complete_lines();
    return healthy_ ? n : 0;
}

}  // namespace marl
