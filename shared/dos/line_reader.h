// Reading a text file line by line in bounded pieces, for files that someone else writes and
// that may be of any size (a mailer's flow files): memory stays at one piece and one line however
// large the file is, and the holes of a sparse file are passed over without being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "shared/dos/file.h"
#include "shared/dos/status.h"

namespace marl {

// A line that was not passed on: where it starts and how many bytes it has (its LF not counted).
struct LongLine {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Calls `line` with each line of `file` from its start, without its LF (a CR before it is left
// to the caller); a last line without an LF is passed too. A line longer than `max_line` bytes
// is not passed but given to `too_long`, and reading goes on after it. Fails only on a read error.
Status for_each_line(File& file, std::size_t max_line,
                     const std::function<void(std::string_view line)>& line,
                     const std::function<void(const LongLine& skipped)>& too_long);

}  // namespace marl
