// Plain host file access for tests: they build and inspect trees without the project's own
// file layer, so what that layer does is checked against the real disk.
#pragma once

#include <filesystem>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl::test {

// The whole file as bytes; empty when it cannot be opened (tests compare it with what they expect).
std::string read_file(const std::filesystem::path& path);

// Creates or truncates the file and writes `data`; the parent directory must exist.
// Throws std::runtime_error when the write fails, so a broken set-up cannot pass as a result.
void write_file(const std::filesystem::path& path, std::string_view data);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);

enum class Listing {
    FilesOnly,   // regular files
    AllEntries,  // files, directories and anything else
};

// The names in a directory, sorted. A missing directory throws std::filesystem::filesystem_error:
// "nothing left in it" must not pass when the directory itself is gone.
std::vector<std::string> names_in(const std::filesystem::path& dir,
                                  Listing listing = Listing::FilesOnly);

}  // namespace marl::test
