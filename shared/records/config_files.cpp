/*
 * Turns the three configuration files into records and back, and words two messages about them for
 * the user. A read first fetches a bounded number of bytes and then decodes them, and the decoders
 * accept input that is too short. A write encodes the whole image in memory before the file is
 * replaced. The functions keep no state between calls, so each read goes back to the file.
 */
#include "shared/records/config_files.h"

#include <algorithm>

namespace marl {

namespace {

constexpr std::size_t kNodeSlots = std::tuple_size_v<NodeTable>;
constexpr std::size_t kNodesFileSize = kNodeSlots * TICNODE::kSize;
// With 128 slots this means 25 bytes a record. A change to the record size or the slot count stops
// the build here instead of silently changing the file format.
static_assert(kNodesFileSize == 3200);

// Reads the file from its start, at most `limit` bytes and no more than the file had when it was
// opened. A link is followed (the sysop may link a file of the node on purpose), but only to a
// regular file: a pipe would never end and a device (/dev/zero) never stop.
Result<std::vector<std::uint8_t>> read_prefix(DosFs& fs, std::string_view path,
                                              std::size_t limit) {
    auto file = fs.open_regular(path, OpenMode::Read, Links::Follow);
    if (!file) return file.status();
    Result<std::uint64_t> size = file->size();
    if (!size) return size.status();
    // The minimum is taken in 64 bits before narrowing, so a huge file size cannot wrap to a small
    // one where size_t is 32 bits.
    limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, *size));
    std::vector<std::uint8_t> data;
    constexpr std::size_t kChunk = 64 * 1024;
    // The buffer grows one chunk at a time: a limit of 150000 bytes is asked for as 65536, 65536
    // and 18928 when no read comes back short.
    while (data.size() < limit) {
        const std::size_t old_size = data.size();
        const std::size_t want = std::min(kChunk, limit - old_size);
        data.resize(old_size + want);
        auto got = file->read(std::span(data).subspan(old_size, want));
        if (!got) return got.status();
        // A short read is trimmed to the bytes that arrived, so no zero filler is left in the
        // data, and the next pass asks for the remainder.
        data.resize(old_size + *got);
        // The file may have shrunk since its size was taken. Without this exit the loop would spin
        // at end of file; the shorter data is returned as a success.
        if (*got == 0) break;
    }
    return data;
}

}  // namespace

TICDIR decode_dir_tic(std::span<const std::uint8_t> bytes) { return TICDIR::decode(bytes); }

NodeTable decode_nodes_tic(std::span<const std::uint8_t> bytes) {
    NodeTable nodes{};
    for (std::size_t k = 0; k < kNodeSlots; ++k) {
        const std::size_t offset = k * TICNODE::kSize;
        // For 60 bytes, slots 0 and 1 are full, slot 2 gets the 10 bytes from offset 50, and the
        // loop stops at slot 3 because offset 75 is past the end.
        if (offset >= bytes.size()) break;  // the rest stay zero slots
        // A torn last record decodes zero-padded.
        nodes[k] = TICNODE::decode(bytes.subspan(offset, std::min(TICNODE::kSize,
                                                                   bytes.size() - offset)));
    }
    return nodes;
}

std::vector<TICAREA> decode_areas_tic(std::span<const std::uint8_t> bytes) {
    std::vector<TICAREA> areas;
    // At 201 bytes a record, 500 bytes give 2 records and the last 98 bytes are ignored.
    const std::size_t count = bytes.size() / TICAREA::kSize;  // a trailing partial record is dropped
    areas.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        areas.push_back(TICAREA::decode(bytes.subspan(i * TICAREA::kSize, TICAREA::kSize)));
    }
    return areas;
}

std::vector<std::uint8_t> encode_dir_tic(const TICDIR& dir) {
    std::vector<std::uint8_t> bytes(TICDIR::kSize);
    dir.encode(bytes);
    return bytes;
}

std::vector<std::uint8_t> encode_nodes_tic(const NodeTable& nodes) {
    std::vector<std::uint8_t> bytes(kNodesFileSize);
    // Empty slots are written too, so each node keeps its slot number across a write and a read.
    for (std::size_t k = 0; k < kNodeSlots; ++k) {
        nodes[k].encode(std::span(bytes).subspan(k * TICNODE::kSize, TICNODE::kSize));
    }
    return bytes;
}

std::vector<std::uint8_t> encode_areas_tic(const std::vector<TICAREA>& areas) {
    std::vector<std::uint8_t> bytes(areas.size() * TICAREA::kSize);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        areas[i].encode(std::span(bytes).subspan(i * TICAREA::kSize, TICAREA::kSize));
    }
    return bytes;
}

Result<TICDIR> read_dir_tic(DosFs& fs, std::string_view path) {
    // The limit is one record, so bytes after it in a longer file are neither read nor reported.
    auto bytes = read_prefix(fs, path, TICDIR::kSize);
    if (!bytes) return bytes.status();
    return decode_dir_tic(*bytes);
}

Result<NodeTable> read_nodes_tic(DosFs& fs, std::string_view path) {
    auto bytes = read_prefix(fs, path, kNodesFileSize);
    if (!bytes) return bytes.status();
    return decode_nodes_tic(*bytes);
}

Result<std::vector<TICAREA>> read_areas_tic(DosFs& fs, std::string_view path) {
    // The cap comes to 65535 * 201 = 13172535 bytes, a whole number of records, so it never cuts
    // one in half.
    auto bytes = read_prefix(fs, path, kMaxAreasRead * TICAREA::kSize);
    if (!bytes) return bytes.status();
    return decode_areas_tic(*bytes);
}

Status write_dir_tic(DosFs& fs, std::string_view path, const TICDIR& dir) {
    return fs.replace_file_atomically(path, encode_dir_tic(dir));
}

Status write_nodes_tic(DosFs& fs, std::string_view path, const NodeTable& nodes) {
    // The nodes' passwords: the node's user only.
    return fs.replace_file_atomically(path, encode_nodes_tic(nodes), FileAccess::Private);
}

Status write_areas_tic(DosFs& fs, std::string_view path, const std::vector<TICAREA>& areas) {
    return fs.replace_file_atomically(path, encode_areas_tic(areas));
}

// The directory shown is the current one of `fs`, so the text is right only while that is the
// configuration directory.
std::string config_file_failure_detail(DosFs& fs, const Status& why) {
    return "  " + why.message() + "\n  AREAS.TIC, NODES.TIC and DIR.TIC are taken from the configuration directory " +
           fs.cwd() + "\n  (marlset or marlcfg import creates them; --config DIR names another directory)\n";
}

std::string areas_tied_without_bbs(const std::vector<TICAREA>& areas, std::size_t count,
                                   std::string_view settings_file) {
    std::string tied;
    // Both bounds are needed, as `count` comes from the caller and may exceed the number of
    // records held.
    for (std::size_t i = 0; i < count && i < areas.size(); ++i) {
        // A host area number of 0 marks an area that is not tied.
        if (areas[i].num == 0) continue;
        tied += "  area " + std::string(areas[i].name.str()) + " is tied to host file area " +
                std::to_string(areas[i].num) + "\n";
    }
    if (tied.empty()) return tied;
    return "This node runs without the BBS (bbs = \"none\" in " + std::string(settings_file) +
           "), but areas are tied to the BBS's file areas:\n" + tied +
           "  Untie them in marlset (the area's host area: NONE), or set the BBS up.\n";
}

}  // namespace marl
