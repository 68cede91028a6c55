/*
 * Reads, writes and lists host files through the standard library alone. Both write_file()
 * overloads end in the text one, which turns a failed write into an exception, while read_file()
 * reports nothing.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace marl::test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so the check below also catches errors that appear only then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, std::span<const std::uint8_t> data) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::vector<std::string> names_in(const fs::path& dir, Listing listing) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (listing == Listing::AllEntries || entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    // directory_iterator gives no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace marl::test
