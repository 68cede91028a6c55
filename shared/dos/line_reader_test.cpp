/*
 * Checks that for_each_line passes on short lines and reports long ones by offset and length, on
 * real files in a temporary tree. Both tests go through read_lines, which collects the two
 * callbacks' output into one Read for comparison. The first runs a table of small texts and
 * piece-crossing lines; the second builds a huge sparse file whose hole must count towards a
 * line's length.
 */
#include "shared/dos/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/dos/test_tree.h"

namespace marl {
namespace {

struct Read {
    std::vector<std::string> lines;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> skipped;  // offset, length
};

// The File takes over the descriptor and closes it on return. EXPECT is used because gtest's
// ASSERT macros need a function returning void.
Read read_lines(const std::string& path, std::size_t max_line) {
    Read out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    File file(fd, path);
    Status st = for_each_line(
        file, max_line, [&](std::string_view line) { out.lines.emplace_back(line); },
        [&](const LongLine& l) { out.skipped.emplace_back(l.offset, l.length); });
    EXPECT_TRUE(st) << st.message();
    return out;
}

TEST(LineReader, PassesLinesAndSkipsTheLongOnes) {
    testing::TestTree tree;
    // Ten bytes more than the reader's piece, so the line's length has to carry over from one read
    // to the next.
    const std::string piece_and_more(64 * 1024 + 10, 'x');  // crosses a piece boundary
    struct Case {
        const char* what;
        std::string text;
        std::size_t max_line;
        std::vector<std::string> lines;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> skipped;
    };
    // In "over it", the long line starts after "a\n" at offset 2 and its LF is at 13, so 13 - 11
    // gives {2, 11}. An empty file yields no line at all, while "\n\n" inside a text yields an
    // empty one.
    const Case cases[] = {
        {"empty", "", 10, {}, {}},
        {"lines", "a\nbb\r\n\nccc", 10, {"a", "bb\r", "", "ccc"}, {}},
        {"at the limit", "0123456789\n", 10, {"0123456789"}, {}},
        {"over it", "a\n0123456789A\nb\n", 10, {"a", "b"}, {{2, 11}}},
        {"long across pieces", "a\n" + piece_and_more + "\nb", 100, {"a", "b"},
         {{2, piece_and_more.size()}}},
        {"long line across pieces kept", piece_and_more + "\n", piece_and_more.size(),
         {piece_and_more}, {}},
        {"long last line", "a\n0123456789A", 10, {"a"}, {{2, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("f", c.text);
        const Read got = read_lines(tree.path("f"), c.max_line);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.skipped, c.skipped);
    }
}

// A sparse file of 100 GiB: its hole is passed over without being read, in one long line.
TEST(LineReader, PassesOverTheHoleOfAHugeSparseFile) {
    testing::TestTree tree;
    const std::string path = tree.path("00fa0066.flo");
    tree.write("00fa0066.flo", "/a/FILE.ZIP\n^/a/VQ000001.TIC\n");
    const std::uint64_t huge = 100ULL << 30;
    // Lengthening the file leaves a hole after the text, so hardly any disk space is needed.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(huge)), 0);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The leading LF ends the line of zeros, so the name after it is read as a line of its
        // own.
        const std::string tail = "\n^/a/VQ000002.TIC\n";
        ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    const Read got = read_lines(path, 4096);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"/a/FILE.ZIP", "^/a/VQ000001.TIC",
                                                   "^/a/VQ000002.TIC"}));
    ASSERT_EQ(got.skipped.size(), 1u);
    // The two lines take 12 and 17 bytes with their LFs, so the zeros start at 29 and run up to
    // the LF at `huge`.
    EXPECT_EQ(got.skipped[0].first, 29u);
    EXPECT_EQ(got.skipped[0].second, huge - 29);
}

}  // namespace
}  // namespace marl
