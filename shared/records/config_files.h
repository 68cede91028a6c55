// Readers and writers of the three configuration files in a configuration directory.
// Readers: a NODES.TIC shorter than 3200 bytes gives zero slots for the missing records; records
// past the 128th are not read. An AREAS.TIC whose length is not a multiple of 201 loses its
// trailing partial record, and records past the 65535th (the most an area number can count) are
// not read. A short DIR.TIC leaves the unread part zero. Each file must be a regular file, or a
// symbolic link to one: a pipe, a device or a directory is refused (kNotRegularFile, EISDIR)
// without waiting on it, and no more is read than the file held when it was opened.
// Writers replace the file atomically (a temporary file renamed into place), so a failed write
// leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/dos_fs.h"
#include "shared/records/config_records.h"

namespace marl {

inline constexpr std::string_view kAreasFile = "AREAS.TIC";
inline constexpr std::string_view kNodesFile = "NODES.TIC";
inline constexpr std::string_view kDirFile = "DIR.TIC";

// The most AREAS.TIC records that are read.
inline constexpr std::size_t kMaxAreasRead = 65535;

// `path` names the file itself (a path text, found without regard to case).
Result<TICDIR> read_dir_tic(DosFs& fs, std::string_view path);
Result<NodeTable> read_nodes_tic(DosFs& fs, std::string_view path);
Result<std::vector<TICAREA>> read_areas_tic(DosFs& fs, std::string_view path);

// Decoding of whole file images (the readers above in terms of bytes).
TICDIR decode_dir_tic(std::span<const std::uint8_t> bytes);
NodeTable decode_nodes_tic(std::span<const std::uint8_t> bytes);
std::vector<TICAREA> decode_areas_tic(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_dir_tic(const TICDIR& dir);
std::vector<std::uint8_t> encode_nodes_tic(const NodeTable& nodes);  // always 3200 bytes
std::vector<std::uint8_t> encode_areas_tic(const std::vector<TICAREA>& areas);

// The lines that follow a start-up failure's own first line when a configuration file cannot be
// opened or read: the cause with the file's host path, and where the files are expected.
std::string config_file_failure_detail(DosFs& fs, const Status& why);

// For a node without the BBS: the report of every area among the first `count` that is tied to
// a host file area (the run cannot list their files anywhere), naming each; empty when none is.
std::string areas_tied_without_bbs(const std::vector<TICAREA>& areas, std::size_t count,
                                   std::string_view settings_file);

Status write_dir_tic(DosFs& fs, std::string_view path, const TICDIR& dir);
Status write_nodes_tic(DosFs& fs, std::string_view path, const NodeTable& nodes);
Status write_areas_tic(DosFs& fs, std::string_view path, const std::vector<TICAREA>& areas);

}  // namespace marl
