// Test helper: a fresh temporary directory, removed with its contents at the end of the test.
// Tests build trees in it with plain POSIX calls, so DosFs is checked against the real disk.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace marl::testing {

class TestTree {
public:
    TestTree() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/marl_dos_test.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = buffer.data();
    }
    ~TestTree() {
        std::error_code ignored;  // a failed clean-up must not hide the test's own result
        std::filesystem::remove_all(root_, ignored);
    }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void make_dir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
    }
    void write(const std::string& relative, const std::string& contents) const {
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out << contents;
        ASSERT_TRUE(out.good()) << "cannot write " << path(relative);
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(path(relative));
    }
    // Names in a directory, sorted.
    std::vector<std::string> names(const std::string& relative = ".") const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path(relative))) {
            result.push_back(entry.path().filename().string());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::string root_;
};

}  // namespace marl::testing
