/*
 * Runs DosFs against a real directory tree, so that name lookup, the listing cache and error codes
 * are tested on actual file system behaviour. The fixture builds a small mixed-case tree, and the
 * tests reach it in two ways: through DosFs with DOS spellings, and directly through the tree
 * helper or system calls. The direct way serves to check results and to make changes the cache has
 * not been told of. Cache tests set directory times by hand, as those times decide whether a
 * listing is read again. The last tests cover how the current directory is chosen from PWD.
 */
#include "shared/dos/dos_fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// The span only points into the text, so the text must outlive it; the string literals passed here
// do.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Moves a directory's modification time into the past, so that the next change made behind
// the cache's back shows as a different time even on a coarse-grained clock.
void age_directory(const std::string& dir) {
    // The second element is the modification time. The value is fixed, so ageing a directory twice
    // gives it the same time twice, which the test of forget depends on.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
}

// Sorted because find returns names in directory order. The comparison is by byte, so capitals
// come first: "B.TIC" stands before "a.tic" in the expected lists.
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own tree and its own DosFs with an empty cache, so no listing carries over
// from one test to another.
class DosFsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.make_dir("IN");
        tree.make_dir("Files/New");
        tree.write("IN/foo.tic", "tic");
        tree.write("IN/Bar.Zip", "zip!");
    }
    testing::TestTree tree;
    FixedClock clock{0};
    // Declared after tree and clock because it is built from both, and members are initialised in
    // order of declaration.
    DosFs fs{tree.root(), DriveMap{}, clock};
};

struct ResolveCase {
    const char* dos;
    const char* host;  // relative to the tree
};

TEST_F(DosFsTest, FindsExistingNamesWithoutRegardToCase) {
    const ResolveCase cases[] = {
        {"in\\Foo.TIC", "IN/foo.tic"},
        {"IN\\foo.tic", "IN/foo.tic"},
        {"in/BAR.zip", "IN/Bar.Zip"},
        {"FILES\\NEW\\", "Files/New/"},
        {"files\\new\\new.tic", "Files/New/new.tic"},  // a missing name is kept as written
        {"nothere\\SUB\\X.TIC", "nothere/SUB/X.TIC"},
        {"in\\..\\files", "Files"},  // ".." is taken lexically
    };
    for (const ResolveCase& c : cases) {
        Result<std::string> host = fs.host_path(c.dos);
        ASSERT_TRUE(host) << c.dos << ": " << host.status().message();
        EXPECT_EQ(*host, tree.path(c.host)) << c.dos;
    }
    EXPECT_TRUE(fs.exists("in\\FOO.TIC"));
    EXPECT_TRUE(fs.is_directory("files\\NEW"));
    EXPECT_FALSE(fs.is_directory("in\\foo.tic"));
    // Using a file as a directory makes the path absent; it is not an error.
    EXPECT_FALSE(fs.exists("in\\foo.tic\\x"));
    EXPECT_FALSE(fs.exists("in\\missing"));
}

TEST_F(DosFsTest, DriveLettersMapThroughTheDriveMap) {
    DriveMap drives;
    drives.set('C', tree.path("Files"));
    DosFs mapped(tree.root(), drives, clock);
    Result<std::string> host = mapped.host_path("c:\\NEW\\x.tic");
    ASSERT_TRUE(host);
    EXPECT_EQ(*host, tree.path("Files/New/x.tic"));
    // exists can only say no for an unmapped drive; the open below shows that the reason reaches
    // callers who take a status.
    EXPECT_FALSE(mapped.exists("D:\\NEW"));
    Result<File> file = mapped.open("D:\\NEW\\x.tic", OpenMode::CreateTruncate);
    ASSERT_FALSE(file);
    EXPECT_NE(file.status().message().find("drive D: is not mapped"), std::string::npos);
}

TEST_F(DosFsTest, CacheSeesFilesCreatedThroughItAndBehindItsBack) {
    age_directory(tree.path("IN"));
    ASSERT_TRUE(fs.exists("in\\FOO.TIC"));  // lists IN

    // Through DosFs: the listing is kept true without reading the directory again.
    Result<File> created = fs.open("in\\New.Tic", OpenMode::CreateTruncate);
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->close());
    // The answer has the spelling given at creation, "New.Tic", not that of the question.
    EXPECT_EQ(*fs.host_path("IN\\NEW.TIC"), tree.path("IN/New.Tic"));

    // Behind its back: the directory's time changed, so the miss reads it again.
    age_directory(tree.path("IN"));
    ASSERT_TRUE(fs.exists("in\\FOO.TIC"));
    tree.write("IN/Other.tic", "x");
    EXPECT_EQ(*fs.host_path("IN\\OTHER.TIC"), tree.path("IN/Other.tic"));

    // Removed behind its back: the stale hit is not reported as existing.
    ASSERT_EQ(::unlink(tree.path("IN/Other.tic").c_str()), 0);
    EXPECT_FALSE(fs.exists("in\\other.tic"));
}

// Shows the limit of checking by time, and forget as the way round it.
TEST_F(DosFsTest, ForgetDropsAListingTheTimeCannotReveal) {
    age_directory(tree.path("IN"));
    ASSERT_TRUE(fs.exists("in\\FOO.TIC"));
    tree.write("IN/Late.tic", "x");
    // Puts back the very time the listing was taken at, so the cache sees no change and the new
    // file stays unknown until forget.
    age_directory(tree.path("IN"));  // as if the change fell within the same clock tick
    EXPECT_FALSE(fs.exists("in\\LATE.TIC"));
    fs.forget("in");
    EXPECT_TRUE(fs.exists("in\\LATE.TIC"));
}

// The files are chosen to fall just inside or outside a pattern: "a.tic.bak" must not match
// "*.TIC", "README" must match "*.*" although it has no dot, and "sub.tic" may appear only when
// directories are asked for. The dot file must never appear.
TEST_F(DosFsTest, SearchesWithWildcards) {
    tree.write("IN/a.tic", "1");
    tree.write("IN/a.tic.bak", "2");
    tree.write("IN/B.TIC", "3");
    tree.write("IN/.hidden.tic", "4");
    tree.write("IN/README", "5");
    tree.make_dir("IN/sub.tic");

    // The expected names must be written in the order names_of sorts them.
    struct SearchCase {
        const char* dir;
        const char* pattern;
        SearchKind kind;
        std::vector<std::string> names;
    };
    const SearchCase cases[] = {
        {"in", "*.TIC", SearchKind::NormalFiles, {"B.TIC", "a.tic", "foo.tic"}},
        {"IN\\", "?.tic", SearchKind::NormalFiles, {"B.TIC", "a.tic"}},
        {"in", "*.*", SearchKind::NormalFiles, {"B.TIC", "Bar.Zip", "README", "a.tic", "a.tic.bak", "foo.tic"}},
        {"in", "*.tic", SearchKind::FilesAndDirectories, {"B.TIC", "a.tic", "foo.tic", "sub.tic"}},
        {"missing", "*.*", SearchKind::FilesAndDirectories, {}},
        {"in\\foo.tic", "*.*", SearchKind::NormalFiles, {}},  // not a directory: nothing found
    };
    for (const SearchCase& c : cases) {
        Result<std::vector<DirEntry>> found = fs.find(c.dir, c.pattern, c.kind);
        ASSERT_TRUE(found) << found.status().message();
        EXPECT_EQ(names_of(*found), c.names) << c.dir << " " << c.pattern;
    }

    // The directory and pattern come as one text, and no kind is given; "sub.tic" is missing from
    // the result, so the default leaves directories out.
    Result<std::vector<DirEntry>> whole = fs.find("in\\*.TIC");
    ASSERT_TRUE(whole);
    EXPECT_EQ(names_of(*whole), (std::vector<std::string>{"B.TIC", "a.tic", "foo.tic"}));
}

// There is no separator in "I:*.zip", so the split must fall after the colon, leaving "I:" as the
// directory, which is the drive's root.
TEST_F(DosFsTest, SearchWithADrivePattern) {
    DriveMap drives;
    drives.set('I', tree.path("IN"));
    DosFs mapped(tree.root(), drives, clock);
    Result<std::vector<DirEntry>> found = mapped.find("I:*.zip");
    ASSERT_TRUE(found);
    EXPECT_EQ(names_of(*found), std::vector<std::string>{"Bar.Zip"});
}

TEST_F(DosFsTest, EntriesCarrySizeStampAndAttributes) {
    // 2023-11-14 22:13:20 UTC, shown one hour east: 23:13:20 local.
    FixedClock cet(0, 3600, "CET");
    DosFs local_fs(tree.root(), DriveMap{}, cet);
    const timespec when[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("IN/Bar.Zip").c_str(), when, 0), 0);
    // Without the owner's write bit the entry is read-only. The attribute is compared as a whole
    // below, so no other bit may be set.
    ASSERT_EQ(::chmod(tree.path("IN/Bar.Zip").c_str(), 0444), 0);

    Result<DirEntry> entry = local_fs.stat("in\\bar.zip");
    ASSERT_TRUE(entry) << entry.status().message();
    EXPECT_EQ(entry->name, "Bar.Zip");
    EXPECT_EQ(entry->size, 4u);
    // 43 is 2023 - 1980, which packs to 0x576E.
    EXPECT_EQ(entry->stamp.date, (14 | 11 << 5 | 43 << 9));
    // 10 is 20 seconds halved, which packs to 0xB9AA. The hour is 23 and not 22, so the clock's
    // offset has been applied.
    EXPECT_EQ(entry->stamp.time, (10 | 13 << 5 | 23 << 11));
    EXPECT_EQ(entry->attrib, kAttrReadOnly);

    Result<DirEntry> dir = local_fs.stat("files");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->is_directory());
    EXPECT_EQ(dir->name, "Files");

    tree.write(".dot", "");
    // A dot file is left out of searches but can still be asked for by name.
    Result<DirEntry> hidden = local_fs.stat(".DOT");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->attrib & kAttrHidden, kAttrHidden);

    Result<DirEntry> missing = local_fs.stat("in\\none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().error_code(), ENOENT);
}

// Both files are read back after the refused rename, to show that neither was touched.
TEST_F(DosFsTest, RenameNeverReplaces) {
    tree.write("IN/target.bar", "keep me");
    Status status = fs.rename_noreplace("in\\foo.tic", "IN\\TARGET.BAR");  // same name to DOS
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error_code(), EEXIST);
    EXPECT_EQ(tree.read("IN/target.bar"), "keep me");
    EXPECT_EQ(tree.read("IN/foo.tic"), "tic");

    ASSERT_TRUE(fs.rename_noreplace("in\\FOO.TIC", "in\\FOO.BAR"));
    EXPECT_FALSE(tree.exists("IN/foo.tic"));
    EXPECT_EQ(tree.read("IN/FOO.BAR"), "tic");
    EXPECT_FALSE(fs.exists("in\\foo.tic"));   // the cache follows the rename
    EXPECT_TRUE(fs.exists("in\\foo.bar"));

    status = fs.rename_noreplace("in\\gone.tic", "in\\x.tic");
    EXPECT_EQ(status.error_code(), ENOENT);
}

TEST_F(DosFsTest, RenameReplaceAndRemove) {
    tree.write("IN/old.cfg", "old");
    ASSERT_TRUE(fs.rename_replace("in\\BAR.ZIP", "in\\OLD.CFG"));
    // The data arrives under the existing spelling "old.cfg", so no second file was made.
    EXPECT_EQ(tree.read("IN/old.cfg"), "zip!");
    EXPECT_FALSE(fs.exists("in\\bar.zip"));

    ASSERT_TRUE(fs.remove("IN\\OLD.CFG"));
    EXPECT_FALSE(tree.exists("IN/old.cfg"));
    EXPECT_FALSE(fs.exists("in\\old.cfg"));
    // The second removal must reach the file system and bring back its error.
    EXPECT_EQ(fs.remove("IN\\OLD.CFG").error_code(), ENOENT);
}

TEST_F(DosFsTest, MakeDirectoryCreatesParentsAndKeepsExistingOnes) {
    // "files\new" has to be found as the existing "Files/New", so only the last two levels are
    // made, spelled as given. The trailing separator must do no harm.
    ASSERT_TRUE(fs.make_directory("files\\new\\Deep\\Er\\"));
    EXPECT_TRUE(tree.exists("Files/New/Deep/Er"));
    ASSERT_TRUE(fs.make_directory("FILES\\NEW\\DEEP"));  // exists without regard to case
    // A lookup that minded case would have left "DEEP" beside "Deep".
    EXPECT_EQ(tree.names("Files/New"), std::vector<std::string>{"Deep"});
    // "foo.tic" is a file, so creation stops at that component.
    Status onto_file = fs.make_directory("in\\foo.tic\\sub");
    EXPECT_FALSE(onto_file);
    EXPECT_FALSE(fs.make_directory("in\\foo.tic"));
}

TEST_F(DosFsTest, SetLength) {
    ASSERT_TRUE(fs.set_length("in\\bar.zip", 2));
    EXPECT_EQ(tree.read("IN/Bar.Zip"), "zi");
    ASSERT_TRUE(fs.set_length("in\\bar.zip", 4));
    // The length is given explicitly, because a plain literal would end at the first zero byte and
    // compare as "zi".
    EXPECT_EQ(tree.read("IN/Bar.Zip"), std::string("zi\0\0", 4));
    EXPECT_EQ(fs.set_length("in\\none", 0).error_code(), ENOENT);
}

TEST_F(DosFsTest, AtomicWritersLeaveNoTemporaryFile) {
    tree.make_dir("HOLD");
    ASSERT_TRUE(fs.write_new_file_atomically("hold\\VQ000001.TIC", bytes("first")));
    EXPECT_EQ(tree.read("HOLD/VQ000001.TIC"), "first");

    // Differs from the first name only in case, yet must count as the same file.
    Status clash = fs.write_new_file_atomically("HOLD\\vq000001.tic", bytes("second"));
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error_code(), EEXIST);
    EXPECT_EQ(tree.read("HOLD/VQ000001.TIC"), "first");

    ASSERT_TRUE(fs.replace_file_atomically("hold\\vq000001.tic", bytes("third")));
    EXPECT_EQ(tree.read("HOLD/VQ000001.TIC"), "third");
    // Replacing also works when there is nothing to replace, and with no data it leaves an empty
    // file.
    ASSERT_TRUE(fs.replace_file_atomically("hold\\NEW.CFG", bytes("")));
    EXPECT_EQ(tree.read("HOLD/NEW.CFG"), "");

    Status no_dir = fs.write_new_file_atomically("nodir\\x.tic", bytes("x"));
    EXPECT_FALSE(no_dir);
    // A leftover temporary file from any of the calls above, refused ones included, would show up
    // in this listing.
    EXPECT_EQ(tree.names("HOLD"), (std::vector<std::string>{"NEW.CFG", "VQ000001.TIC"}));
    EXPECT_TRUE(fs.exists("HOLD\\new.cfg"));
}

// The new data must not bring new permissions with it: 0640 has to survive the replacement.
TEST_F(DosFsTest, ReplaceKeepsTheFilesMode) {
    tree.write("AREAS.TIC", "old");
    ASSERT_EQ(::chmod(tree.path("AREAS.TIC").c_str(), 0640), 0);
    ASSERT_TRUE(fs.replace_file_atomically("areas.tic", bytes("new")));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("AREAS.TIC").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(tree.read("AREAS.TIC"), "new");
}

TEST_F(DosFsTest, FailedRenameIntoPlaceRemovesTheTemporaryFile) {
    // Replacing a directory with a file fails at the rename, after the data was written.
    Status status = fs.replace_file_atomically("files", bytes("data"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error_code(), EISDIR);
    // Only the two directories of the fixture remain, so the temporary file is gone.
    EXPECT_EQ(tree.names(), (std::vector<std::string>{"Files", "IN"}));
    EXPECT_TRUE(tree.names("Files") == std::vector<std::string>{"New"});
}

// The environment is empty, so the answer has to come from getcwd.
TEST(ProcessCurrentDirectory, IsAbsolute) {
    Result<std::string> cwd = process_current_directory(MapEnvironment{});
    ASSERT_TRUE(cwd);
    ASSERT_FALSE(cwd->empty());
    EXPECT_EQ(cwd->front(), '/');
}

TEST(ProcessCurrentDirectory, TakesPwdOnlyWhenItNamesTheSameDirectory) {
    Result<std::string> physical = process_current_directory(MapEnvironment{});
    ASSERT_TRUE(physical);
    testing::TestTree tree;
    const std::string link = tree.path("short");
    // The link gives the real current directory a second absolute name, with the same device and
    // inode.
    ASSERT_EQ(::symlink(physical->c_str(), link.c_str()), 0);
    const auto with_pwd = [](const std::string& pwd) {
        MapEnvironment env;
        env.set("PWD", pwd);
        return *process_current_directory(env);
    };
    // The link's own spelling is kept, not the path it leads to.
    EXPECT_EQ(with_pwd(link), link);
    // A stale or relative PWD is not trusted.
    EXPECT_EQ(with_pwd(tree.root()), *physical);
    // A relative value is refused by its first character alone.
    EXPECT_EQ(with_pwd("short"), *physical);
}

}  // namespace
}  // namespace marl
