/*
 * Checks that the map and the process environment answer alike: a value when set, nothing when
 * unset.
 */
#include "shared/dos/environment.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(Environment, MapAndProcess) {
    MapEnvironment map(std::map<std::string, std::string, std::less<>>{{"IVR", "/srv/ivr"}});
    map.set("EMPTY", "");
    EXPECT_EQ(map.get("IVR"), "/srv/ivr");
    EXPECT_EQ(map.get("EMPTY"), "");  // set but empty is not the same as unset
    // Names are compared with regard to case.
    EXPECT_FALSE(map.get("ivr"));

    // Reads the live environment at each get(), so later changes are seen.
    const ProcessEnvironment process;
    ::setenv("MARL_DOS_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(process.get("MARL_DOS_TEST_VARIABLE"), "value");
    ::unsetenv("MARL_DOS_TEST_VARIABLE");
    EXPECT_FALSE(process.get("MARL_DOS_TEST_VARIABLE"));
}

}  // namespace
}  // namespace marl
