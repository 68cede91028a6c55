/*
 * Checks the text side of drive mapping: parsing a drive list, turning DOS paths into host paths,
 * and joining or splitting path texts. Parsing is checked through root(), since the table inside
 * the map is private. The conversion tests build their map with set() instead, so a parsing
 * failure cannot disturb them. Everything is compared as strings, and the directories named need
 * not exist.
 */
#include "shared/dos/drive_map.h"

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(DriveMapParse, EntriesAndRoots) {
    // One text covers several rules: blanks around an entry are dropped, the empty entry between
    // the two semicolons is skipped, a lower-case letter counts as its capital, and the trailing
    // slash of /mnt/d/ is removed.
    Result<DriveMap> map = DriveMap::parse(" C=/srv/bbs ;;d=/mnt/d/;E=/");
    ASSERT_TRUE(map) << map.status().message();
    EXPECT_EQ(map->root('C'), "/srv/bbs");
    EXPECT_EQ(map->root('c'), "/srv/bbs");
    EXPECT_EQ(map->root('D'), "/mnt/d");
    // The root directory keeps its slash, because stripping it would leave an empty text.
    EXPECT_EQ(map->root('E'), "/");
    EXPECT_FALSE(map->root('F'));
    // A character that is no letter has no slot in the table, so the lookup must give nothing
    // rather than index outside it.
    EXPECT_FALSE(map->root('1'));
}

TEST(DriveMapParse, MalformedEntriesAreNamed) {
    // In order: no '=', two letters, no letter, no directory, a digit as the drive, and a good
    // entry followed by a bad one. The last shows that one bad entry fails the whole text.
    for (const char* bad : {"C", "CD=/x", "=/x", "C=", "1=/x", "C=/a;D"}) {
        Result<DriveMap> map = DriveMap::parse(bad);
        ASSERT_FALSE(map) << bad;
        EXPECT_NE(map.status().message().find("malformed"), std::string::npos) << bad;
    }
    Result<DriveMap> map = DriveMap::parse("C=/a;XY=/b");
    ASSERT_FALSE(map);
    // The message quotes the entire entry, so a user can find it in a long list.
    EXPECT_NE(map.status().message().find("'XY=/b'"), std::string::npos);
}

TEST(DriveMapParse, EmptyIsNoDrives) {
    // An empty text is a valid map without drives, not an error.
    Result<DriveMap> map = DriveMap::parse("");
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->root('C'));
}

struct PathCase {
    const char* dos;
    const char* host;
};

// The working directory is passed with a trailing slash here, and the results must not show a
// doubled one.
TEST(ToHostPath, DosPathTexts) {
    DriveMap drives;
    drives.set('C', "/srv/bbs");
    drives.set('R', "/");
    drives.set('W', "work");  // a relative root is taken from the working directory
    const PathCase cases[] = {
        {"C:\\FILES\\NEW\\", "/srv/bbs/FILES/NEW/"},
        {"c:\\files\\new", "/srv/bbs/files/new"},
        {"C:FILES", "/srv/bbs/FILES"},
        {"C:", "/srv/bbs"},
        {"C:\\", "/srv/bbs/"},
        {"R:\\x", "/x"},
        {"R:\\", "/"},
        {"W:\\a", "/home/cfg/work/a"},
        {"\\FIDO\\IN\\", "/FIDO/IN/"},
        {"/srv/fido/in/", "/srv/fido/in/"},
        {"HOLD\\VQ123456.TIC", "/home/cfg/HOLD/VQ123456.TIC"},
        {"HOLD//a\\\\b", "/home/cfg/HOLD/a/b"},
        {"", "/home/cfg"},
        {"\\", "/"},
        // "." and ".." resolve lexically, as DOS does; a drive's root is as far up as they go.
        {"..\\up", "/home/up"},
        {".\\HOLD\\.\\x", "/home/cfg/HOLD/x"},
        {"..\\..\\..\\..", "/"},
        {"C:\\FILES\\..\\..\\..\\IN\\", "/srv/bbs/IN/"},
        {"R:\\..", "/"},
    };
    // For "C:\FILES\..\..\..\IN\" the first ".." removes FILES, the next two stop at /srv/bbs, and
    // IN is added with the kept trailing slash: /srv/bbs/IN/.
    for (const PathCase& c : cases) {
        Result<std::string> host = to_host_path(c.dos, drives, "/home/cfg/");
        ASSERT_TRUE(host) << c.dos << ": " << host.status().message();
        EXPECT_EQ(*host, c.host) << c.dos;
    }
}

TEST(ToHostPath, UnmappedDriveSaysWhatToSet) {
    DriveMap drives;
    drives.set('C', "/srv/bbs");
    // The drive is given in lower case, yet the message must name it as D.
    Result<std::string> host = to_host_path("d:\\FILES\\", drives, "/home/cfg");
    ASSERT_FALSE(host);
    EXPECT_EQ(host.status().message(),
              "drive D: is not mapped; set MARL_DRIVES, e.g. MARL_DRIVES='D=/srv/d'");
    EXPECT_EQ(host.status().error_code(), ENODEV);
}

// The separator added is a backslash, but an existing one of either kind is enough, so a host
// directory keeps its slash.
TEST(JoinDosPath, OneSeparatorBetweenDirectoryAndName) {
    const std::pair<const char*, const char*> cases[] = {
        {"DUPES", "DUPES\\A.DUP"},
        {"DUPES\\", "DUPES\\A.DUP"},
        {"/srv/hold/", "/srv/hold/A.DUP"},
        {"", "A.DUP"},
    };
    for (const auto& [dir, joined] : cases) EXPECT_EQ(join_dos_path(dir, "A.DUP"), joined) << dir;
}

// A path ending in a separator has an empty last component; the directory before it is not
// returned.
TEST(LastPathComponent, AfterEitherSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\IN\\A.TIC", "A.TIC"},
        {"/srv/fido/in/a.tic", "a.tic"},
        {"C:\\IN/mixed\\Long file name.zip", "Long file name.zip"},
        {"A.TIC", "A.TIC"},
        {"C:\\IN\\", ""},
    };
    for (const auto& [path, last] : cases) EXPECT_EQ(last_path_component(path), last) << path;
}

}  // namespace
}  // namespace marl
