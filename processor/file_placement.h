// Putting an accepted file into its area's directory (`move_file`): the file that was checked,
// held open since its check, not whatever bears its name by the time it is moved.
//
// On one file system the file is renamed into place. Across file systems (the rename fails with
// EXDEV) it is copied in the kernel (copy_file_range, or through one bounded buffer where the
// kernel cannot) into a hidden temporary file in the area directory, which is flushed, given the
// source's exact length and renamed into place. After a rename the file found at the destination
// must be the checked one (its device and inode): another file that took the name in the inbound
// meanwhile (a link to a private file, say) is put back and the move refused. Either way an older file of the same name in the
// area directory is replaced, so the file that is listed and forwarded is the one that arrived.
//
// The source is deleted only once the file is complete (and, when copied, flushed to disk) at its
// destination. A move that fails leaves the source where it was (and no temporary file), writes
// one line on `log` and returns the failure, so that the move is tried again later. The inbound
// TIC is not touched here: the processor deletes it once all the work it caused is done.
#pragma once

#include <ostream>
#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

// How the cross-file-system copy moves the bytes. KernelFirst falls back to the buffer when the
// kernel refuses copy_file_range for the pair of files.
enum class CopyEngine { KernelFirst, BufferOnly };

// The copy buffer's size: bounded, whatever the file's size.
inline constexpr std::size_t kCopyBufferSize = 1 << 20;

// The error code of move_file when the file named `from` was not the checked one.
inline constexpr int kReplacedAfterCheck = -3;

// Moves `checked` (the file opened at `from` in the inbound directory, and checked) to `move`
// (its path in the area directory). Both are path texts. A file found in its place is refused
// with kReplacedAfterCheck, with a line that says so on `log`, and left where it was found.
Status move_file(DosFs& fs, File& checked, std::string_view from, std::string_view move,
                 std::ostream& log, CopyEngine engine = CopyEngine::KernelFirst);

// The cross-file-system step alone: copies the whole of `in` into a temporary file beside
// `move` and renames it over `move`. On failure nothing is left at the destination but what was
// there before.
Status copy_into_place(DosFs& fs, File& in, std::string_view move,
                       CopyEngine engine = CopyEngine::KernelFirst);

}  // namespace marl
