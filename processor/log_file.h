// --log FILE: the processing log appended to a file. The file is opened with O_APPEND and every
// complete line goes to it in one write(2), so two runs that share the file (the second refused by
// the run lock, say) never tear each other's lines. A last line without its end is written when
// the log is closed.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "shared/dos/status.h"

namespace marl {

class AppendLineBuffer final : public std::streambuf {
public:
    // Opens (creating it when missing, mode 0644 less the umask) `path` for appending.
    static Result<int> open_for_append(const std::string& path);
    explicit AppendLineBuffer(int fd) : fd_(fd) {}
    ~AppendLineBuffer() override;
    AppendLineBuffer(const AppendLineBuffer&) = delete;
    AppendLineBuffer& operator=(const AppendLineBuffer&) = delete;

    // False once a write has failed (the stream then goes bad, as a full disk makes stdout);
    // error() is then the failed write's errno (ENOSPC on a full file system).
    bool healthy() const { return healthy_; }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void write_complete_lines();
    bool write_whole(const char* data, std::size_t size);

    int fd_;
    std::string pending_;
    bool healthy_ = true;
    int error_ = 0;
};

// Points `stream` at the file for the life of this object, then puts its old buffer back.
class LogFileRedirect {
public:
    LogFileRedirect(std::ostream& stream, int fd)
        : stream_(stream), buffer_(fd), old_(stream.rdbuf(&buffer_)) {}
    ~LogFileRedirect() {
        stream_.flush();
        stream_.rdbuf(old_);
    }
    LogFileRedirect(const LogFileRedirect&) = delete;
    LogFileRedirect& operator=(const LogFileRedirect&) = delete;

    // Flushes the stream and says whether every complete line reached the file; a log that lost
    // lines is a run that must be tried again (see TicProcessor::run).
    bool all_written() {
        stream_.flush();
        return buffer_.healthy();
    }
    int error() const { return buffer_.error(); }

private:
    std::ostream& stream_;
    AppendLineBuffer buffer_;
    std::streambuf* old_;
};

}  // namespace marl
