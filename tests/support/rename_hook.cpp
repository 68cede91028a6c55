// A library preloaded into a program under test (LD_PRELOAD) to make a race happen on cue:
// just before the program's first rename of a file whose last path component is
// $MARL_HOOK_RENAME_OF, it renames $MARL_HOOK_SWAP_FROM to $MARL_HOOK_SWAP_TO, as another local
// user could at that moment. Once only; without the variables it does nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool fired = false;

using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
using Rename = int (*)(const char*, const char*);

void before_rename(const char* from) {
    if (fired) return;
    const char* name = getenv("MARL_HOOK_RENAME_OF");
    const char* swap_from = getenv("MARL_HOOK_SWAP_FROM");
    const char* swap_to = getenv("MARL_HOOK_SWAP_TO");
    if (!name || !swap_from || !swap_to || !from) return;
    const char* slash = strrchr(from, '/');
    if (strcmp(slash ? slash + 1 : from, name) != 0) return;
    fired = true;
    auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (real(swap_from, swap_to) != 0) abort();
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    before_rename(from);
    return reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"))(from, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
    before_rename(from);
    return reinterpret_cast<RenameAt2>(dlsym(RTLD_NEXT, "renameat2"))(from_dir, from, to_dir, to,
                                                                      flags);
}
