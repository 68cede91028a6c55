// The libFuzzer main of one target, chosen at build time (MARL_FUZZ_TARGET): a broken invariant
// aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const marl::fuzz::Target* const target = marl::fuzz::find_target(MARL_FUZZ_TARGET);
    if (target == nullptr) {
        std::fprintf(stderr, "no fuzz target named %s\n", MARL_FUZZ_TARGET);
        std::abort();
    }
    const std::string broken = target->run({data, size});
    if (!broken.empty()) {
        std::fprintf(stderr, "%s: invariant broken: %s\n", MARL_FUZZ_TARGET, broken.c_str());
        std::abort();
    }
    return 0;
}
