// Helpers of the fuzz entry points: collecting broken invariants, byte and text views, and a
// scratch directory for the readers that go through the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marl::fuzz {

using Bytes = std::span<const std::uint8_t>;

inline std::string_view as_text(Bytes data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}
inline Bytes as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ASCII letters upper-cased, every other byte kept: what the parsers do to passwords and names.
std::string upper_ascii(std::string_view text);

// The first broken invariant of one run; the later ones usually follow from it.
class Checker {
public:
    // `what` is only looked at when the check fails, so passing runs build no messages.
    void check(bool ok, std::string_view what) {
        if (!ok) fail(std::string(what));
    }
    void fail(std::string what) {
        if (first_.empty()) first_ = std::move(what);
    }
    bool failed() const { return !first_.empty(); }
    std::string result() const { return first_; }

private:
    std::string first_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when the object goes.
class ScratchTree {
public:
    ScratchTree();
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    bool ok() const { return !root_.empty(); }
    const std::string& root() const { return root_; }
    // Writes a file (its directories made first) with plain POSIX calls, outside the code tested.
    bool write(const std::string& relative, Bytes data) const;
    bool exists(const std::string& relative) const;
    // The whole file; empty when it cannot be read.
    std::string read(const std::string& relative) const;

private:
    std::string root_;
};

}  // namespace marl::fuzz
