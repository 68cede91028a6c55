/*
 * Ties a directory's lifetime to an object: the constructor creates it and the destructor deletes
 * the tree.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace marl::test {

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& base) {
    std::string pattern = (base / prefix).string() + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real path only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + pattern + ": " +
                                 std::error_code(errno, std::generic_category()).message());
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;  // a failed clean-up must not hide the test's own result
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace marl::test
