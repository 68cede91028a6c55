#include "processor/log_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

// Whole lines reach the file as they are ended; a line still open stays in the buffer until the
// log is closed; the stream's own buffer comes back afterwards; the file is appended to.
TEST(LogFile, AppendsWholeLinesAndTheLastPartOnClose) {
    const test::TempDir dir("logfile");
    const auto path = dir.path() / "run.log";
    test::write_file(path, "before\n");
    std::ostringstream stream;
    std::streambuf* original = stream.rdbuf();
    {
        Result<int> fd = AppendLineBuffer::open_for_append(path.string());
        ASSERT_TRUE(fd.is_ok());
        LogFileRedirect redirect(stream, *fd);
        stream << "one\ntw";
        stream.flush();
        EXPECT_EQ(test::read_file(path), "before\none\n");
        stream << "o\nthree";
        EXPECT_EQ(test::read_file(path), "before\none\ntwo\n");
    }
    EXPECT_EQ(test::read_file(path), "before\none\ntwo\nthree");
    EXPECT_EQ(stream.rdbuf(), original);
    stream << "after";
    EXPECT_EQ(stream.str(), "after");
}

TEST(LogFile, AFileThatCannotBeOpenedSaysWhich) {
    Result<int> fd = AppendLineBuffer::open_for_append("/nonexistent-dir/run.log");
    ASSERT_FALSE(fd.is_ok());
    EXPECT_EQ(fd.status().message(),
              "Unable to open the log /nonexistent-dir/run.log: No such file or directory");
}

}  // namespace
}  // namespace marl
