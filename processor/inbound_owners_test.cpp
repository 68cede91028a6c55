/*
 * Checks how the owner list is built and queried, using the real user database and a temporary
 * directory. The expectations need uid 4242424 and the name no-such-user-here to be unassigned on
 * the machine, and uid 0 to be called root.
 */
#include "processor/inbound_owners.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace marl {
namespace {

TEST(InboundOwners, OwnUserAndRootAlwaysAndTheInboundsOwnerByDefault) {
    test::TempDir dir;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const Result<InboundOwners> by_default = InboundOwners::resolve({}, dir.path().string(), "m");
    ASSERT_TRUE(by_default) << by_default.status().message();
    EXPECT_TRUE(by_default->accepts(::geteuid()));
    EXPECT_TRUE(by_default->accepts(0));
    EXPECT_TRUE(by_default->accepts(st.st_uid));
    EXPECT_FALSE(by_default->accepts(4242424));

    // Named owners take the directory owner's place; a uid names one without a user name.
    const Result<InboundOwners> named = InboundOwners::resolve({"4242424"}, "/nonexistent", "m");
    ASSERT_TRUE(named) << named.status().message();
    // The text matches no user name, so it got into the list through the numeric fallback.
    EXPECT_TRUE(named->accepts(4242424));
    EXPECT_TRUE(named->accepts(0));
    EXPECT_EQ(InboundOwners::describe(4242424), "uid 4242424");
    EXPECT_EQ(InboundOwners::describe(0), "uid 0 (root)");
}

TEST(InboundOwners, ANameOfNoUserIsAnErrorNamingIt) {
    const Result<InboundOwners> owners =
        InboundOwners::resolve({"root", "no-such-user-here"}, "/", "/cfg/marlock.toml");
    // The first entry resolves, yet the second one fails the whole call, so no partial list is
    // returned.
    ASSERT_FALSE(owners);
    EXPECT_EQ(owners.status().message(),
              "/cfg/marlock.toml: [inbound] owners: no user \"no-such-user-here\" on this system");
}

}  // namespace
}  // namespace marl
