#include "shared/dos/line_reader.h"

#include <string>
#include <vector>

namespace marl {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

// The line being gathered: its bytes while it stays within the limit, its length always.
class LineBuilder {
public:
    LineBuilder(std::size_t max_line, const std::function<void(std::string_view)>& line,
                const std::function<void(const LongLine&)>& too_long)
        : max_(max_line), line_(line), too_long_(too_long) {}

    // Adds `count` zeros (a hole's), or `text`.
    void add_zeros(std::uint64_t count) {
        if (count > 0 && fits(count)) text_.append(static_cast<std::size_t>(count), '\0');
        length_ += count;
    }
    void add(std::string_view text) {
        if (!text.empty() && fits(text.size())) text_.append(text);
        length_ += text.size();
    }
    // Ends the line at `end` (the offset of its LF, or of the end of the file).
    void finish(std::uint64_t end) {
        if (length_ > max_) too_long_({end - length_, length_});
        else line_(text_);
        text_.clear();
        length_ = 0;
    }
    bool empty() const { return length_ == 0; }

private:
    bool fits(std::uint64_t more) {
        if (length_ + more <= max_) return true;
        text_.clear();
        text_.shrink_to_fit();
        return false;
    }

    std::size_t max_;
    const std::function<void(std::string_view)>& line_;
    const std::function<void(const LongLine&)>& too_long_;
    std::string text_;
    std::uint64_t length_ = 0;
};

}  // namespace

Status for_each_line(File& file, std::size_t max_line,
                     const std::function<void(std::string_view line)>& line,
                     const std::function<void(const LongLine& skipped)>& too_long) {
    LineBuilder current(max_line, line, too_long);
    std::vector<std::uint8_t> buffer(kPiece);
    std::uint64_t offset = 0;
    for (;;) {
        // A hole holds no LF: its zeros all belong to the line being read.
        Result<std::uint64_t> data = file.next_data(offset);
        if (!data) return data.status();
        if (*data > offset) {
            current.add_zeros(*data - offset);
            offset = *data;
        }
        Result<std::size_t> got = file.read_at(offset, buffer);
        if (!got) return got.status();
        if (*got == 0) break;
        std::string_view piece(reinterpret_cast<const char*>(buffer.data()), *got);
        std::uint64_t at = offset;
        for (std::size_t eol; (eol = piece.find('\n')) != std::string_view::npos;) {
            current.add(piece.substr(0, eol));
            current.finish(at + eol);
            piece.remove_prefix(eol + 1);
            at += eol + 1;
        }
        current.add(piece);
        offset += *got;
    }
    if (!current.empty()) current.finish(offset);
    return Status::ok();
}

}  // namespace marl
