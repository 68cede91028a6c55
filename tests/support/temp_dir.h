// A fresh temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string_view>

namespace marl::test {

class TempDir {
public:
    // Creates `base`/`prefix`-XXXXXX with mkdtemp (throws std::runtime_error when it cannot).
    // The default base is /tmp rather than $TMPDIR: trees whose host paths end up in fixed-width
    // fields (netmail subjects) need a short root.
    explicit TempDir(std::string_view prefix = "mt", const std::filesystem::path& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

}  // namespace marl::test
