/*
 * Runs each test once per rename function, on real files in a temporary directory. The function
 * under test is a parameter, so both ways must agree on the error codes and on what is left on
 * disk.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "shared/dos/dos_fs_internal.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

using RenameFunction = Status (*)(const std::string&, const std::string&);

// The same contract for renameat2 and for the link-and-unlink fallback, which otherwise runs
// only on file systems without RENAME_NOREPLACE.
class NoReplaceRename : public ::testing::TestWithParam<RenameFunction> {
protected:
    testing::TestTree tree;
};

TEST_P(NoReplaceRename, MovesToAFreeName) {
    tree.write("a.tic", "a");
    ASSERT_TRUE(GetParam()(tree.path("a.tic"), tree.path("a.bad")));
    EXPECT_EQ(tree.names(), std::vector<std::string>{"a.bad"});
    EXPECT_EQ(tree.read("a.bad"), "a");
}

TEST_P(NoReplaceRename, RefusesAnExistingTarget) {
    tree.write("a.tic", "a");
    tree.write("a.bad", "older");
    Status status = GetParam()(tree.path("a.tic"), tree.path("a.bad"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error_code(), EEXIST);
    EXPECT_EQ(tree.read("a.bad"), "older");
    EXPECT_EQ(tree.read("a.tic"), "a");
}

TEST_P(NoReplaceRename, MovesDirectoriesAndRefusesOverOne) {
    // make_dir creates d1 and inner together, so the directory being moved isn't empty.
    tree.make_dir("d1/inner");
    tree.make_dir("taken");
    // "taken" is empty, and a plain POSIX rename would replace an empty directory, so this case
    // passes only when the function refuses explicitly.
    EXPECT_EQ(GetParam()(tree.path("d1"), tree.path("taken")).error_code(), EEXIST);
    ASSERT_TRUE(GetParam()(tree.path("d1"), tree.path("d2")));
    EXPECT_TRUE(tree.exists("d2/inner"));
    EXPECT_FALSE(tree.exists("d1"));
}

TEST_P(NoReplaceRename, MissingSource) {
    EXPECT_EQ(GetParam()(tree.path("none"), tree.path("x")).error_code(), ENOENT);
    // A failed call must not leave the target name behind.
    EXPECT_TRUE(tree.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Implementations, NoReplaceRename,
                         ::testing::Values(&fs_detail::rename_without_replacing,
                                           &fs_detail::rename_by_link));

}  // namespace
}  // namespace marl
