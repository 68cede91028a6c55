/*
 * Turns a host description into four files of fixed-size records and back. Writing encodes all
 * four in memory before it replaces the first, and reading loads all four before it decodes any.
 * An area's number is not stored: it follows from the position in FILES.IVR, where area n is
 * record n - 1, so both directions must keep to that rule.
 */
#include "tools/marlcfg/host_files.h"

#include <vector>

#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"
#include "tools/marlcfg/document_fields.h"

namespace marl::cfg {
namespace {

std::string in_dir(std::string_view dir, std::string_view name) {
    return with_trailing_separator(dir) + std::string(name);
}

template <std::size_t N>
void append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& record) {
    out.insert(out.end(), record.begin(), record.end());
}

Result<std::vector<std::uint8_t>> read_whole_file(DosFs& fs, const std::string& path) {
    auto file = fs.open(path, OpenMode::Read);
    if (!file) return file.status();
    auto size = file->size();
    if (!size) return size.status();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    auto got = file->read(bytes);
    if (!got) return got.status();
    // Cut to what was really read; after a short read the rest of the buffer would be zero bytes
    // that look like file content.
    bytes.resize(*got);
    return bytes;
}

// The record at `index` of an array of `size`-byte records (short or missing ones read as zero,
// as the host's readers treat them).
std::span<const std::uint8_t> record_at(const std::vector<std::uint8_t>& bytes, std::size_t index,
                                        std::size_t size, std::vector<std::uint8_t>& scratch) {
    // The result points into `scratch`, so it holds only until the next call with the same buffer;
    // decode it first. With 10-byte records and a 25-byte file, index 2 gives bytes 20 to 24
    // followed by five zeros.
    scratch.assign(size, 0);
    const std::size_t start = index * size;
    for (std::size_t i = 0; i < size && start + i < bytes.size(); ++i) scratch[i] = bytes[start + i];
    return scratch;
}

}  // namespace

Status write_host_files(DosFs& fs, std::string_view host_dir, const HostDocument& host) {
    if (Status made = fs.make_directory(host_dir); !made) return made;

    ConfigRecord config;
    config.FilePath = host.file_base;
    config.FastIndexPath = host.fast_index;
    const auto config_bytes = config.encode();

    ConstantFileRecord constant;
    constant.MaxFile = host.max_file();
    const auto constant_bytes = constant.encode();

    std::vector<std::uint8_t> files;
    // Counted in an unsigned, not in the 16-bit type of the area numbers, where a limit of 65535
    // would never end the loop.
    for (unsigned number = 1; number <= host.max_file(); ++number) {
        FilesIvrRecord record;
        if (const auto it = host.areas.find(static_cast<std::uint16_t>(number));
            it != host.areas.end()) {
            record.Name = it->second;
        }
        // Appended for unnamed numbers too. With areas 1 and 3 this gives three records; without
        // the empty second one, area 3 would be read back as area 2.
        append(files, record.encode());
    }

    std::vector<std::uint8_t> paths;
    for (const auto& path : host.file_paths) {
        FilePathRecord record;
        record.FilePath = path;
        append(paths, record.encode());
    }

    const std::pair<std::string_view, std::span<const std::uint8_t>> outputs[] = {
        {kHostConfigFile, config_bytes},
        {kHostConstantFile, constant_bytes},
        {kHostFilesFile, files},
        {kHostFilePathFile, paths},
    };
    for (const auto& [name, bytes] : outputs) {
        // The first failure ends the loop, with the files before it in the list already replaced.
        if (Status written = fs.replace_file_atomically(in_dir(host_dir, name), bytes); !written) {
            return written;
        }
    }
    return Status::ok();
}

Result<HostDocument> read_host_files(DosFs& fs, std::string_view host_dir) {
    auto config_bytes = read_whole_file(fs, in_dir(host_dir, kHostConfigFile));
    if (!config_bytes) return config_bytes.status();
    auto constant_bytes = read_whole_file(fs, in_dir(host_dir, kHostConstantFile));
    if (!constant_bytes) return constant_bytes.status();
    auto files = read_whole_file(fs, in_dir(host_dir, kHostFilesFile));
    if (!files) return files.status();
    auto paths = read_whole_file(fs, in_dir(host_dir, kHostFilePathFile));
    if (!paths) return paths.status();

    HostDocument host;
    const ConfigRecord config = ConfigRecord::decode(*config_bytes);
    host.file_base = config.FilePath;
    host.fast_index = config.FastIndexPath;

    std::vector<std::uint8_t> scratch;
    const auto constant =
        ConstantFileRecord::decode(record_at(*constant_bytes, 0, ConstantFileRecord::kSize, scratch));
    // MaxFile sets the count here, not the length of FILES.IVR; positions past the end of the file
    // are decoded from zero bytes.
    for (std::size_t n = 0; n < constant.MaxFile; ++n) {
        const auto record =
            FilesIvrRecord::decode(record_at(*files, n, FilesIvrRecord::kSize, scratch));
        if (!record.Name.empty()) host.areas[static_cast<std::uint16_t>(n + 1)] = record.Name;
    }
    // No count is stored for the paths, so it comes from the file size. The division drops an
    // incomplete record at the end: two and a half records give two paths.
    for (std::size_t n = 0; n < paths->size() / FilePathRecord::kSize; ++n) {
        host.file_paths.push_back(
            FilePathRecord::decode(record_at(*paths, n, FilePathRecord::kSize, scratch)).FilePath);
    }
    return host;
}

}  // namespace marl::cfg
