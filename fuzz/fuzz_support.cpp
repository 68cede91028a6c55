/*
 * Gives the fuzz targets a temporary directory to lay their inputs out in, and an upper-casing to
 * compare names with. A ScratchTree makes its directory on construction and removes it with its
 * contents on destruction. The root path stays empty when making it failed, so the targets ask
 * ok() before they write.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace marl::fuzz {

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only a to z change, whatever the locale; bytes above 127 pass through.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

ScratchTree::ScratchTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marl_fuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy ending in NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) root_ = buffer.data();
}

ScratchTree::~ScratchTree() {
    if (root_.empty()) return;
    std::error_code ignored;  // a failed clean-up leaves a temporary directory, nothing worse
    std::filesystem::remove_all(root_, ignored);
}

bool ScratchTree::write(const std::string& relative, Bytes data) const {
    const std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Flushing here brings a failed write into the result.
    return static_cast<bool>(out.flush());
}

bool ScratchTree::exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(root_) / relative, error);
}

std::string ScratchTree::read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(root_) / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace marl::fuzz
