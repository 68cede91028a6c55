#!/usr/bin/env bash
# End-to-end: ./run install into temporary directories only.
#   - PREFIX as an argument: the programs (stripped, no test program), the screen files where the
#     installed programs look for them, the manual pages, the examples and the copyright file;
#   - PREFIX and DESTDIR as arguments: everything staged below DESTDIR, nothing at PREFIX itself,
#     and the staged programs look in PREFIX, not in the stage;
#   - both from the environment; a relative PREFIX, taken from the caller's directory;
#   - an unknown argument: status 2 and nothing installed.
#   install_test.sh SOURCE_DIR
set -uo pipefail

src=$(realpath "$1")
work=$(mktemp -d /tmp/marl_install.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Runs ./run install from $work with the given words before and after it; its output in a log.
run_install() {
    local log="$work/install.log"
    if ! (cd "$work" && "$@" >"$log" 2>&1); then
        fail "'$*' failed:"; tail -n 30 "$log"; return 1
    fi
}

# Where marlset looks for its screen file after the working directory (the data directory
# compiled into it): "found" when it got past that step to the terminal (no terminal here), else
# the directory its "cannot find" message names.
screen_lookup_of() {
    local marlset=$1 node="$work/node.$RANDOM" out
    mkdir -p "$node" "$work/host"
    head -c 6144 /dev/zero >"$work/host/CONFIG.IVR"
    head -c 2777 /dev/zero >"$work/host/CONSTANT.IVR"
    out=$(cd "$node" && IVR="$work/host" "$marlset" </dev/null 2>&1)
    case "$out" in
        *"cannot find cfgscrn.dat"*) printf '%s\n' "$out" | sed -n 's/.* or in //p' ;;
        *terminal*) echo found ;;
        *) echo "unexpected: $out" ;;
    esac
}

# Checks the installed tree below $1 for the prefix $2.
check_tree() {
    local root=$1 prefix=$2 what=$3 file
    local installed
    installed=$(cd "$root$prefix/bin" 2>/dev/null && ls | sort | tr '\n' ' ')
    [ "$installed" = "marlcfg marlock marlpost marlset " ] ||
        fail "$what: bin holds '$installed'"
    for file in share/marlock/cfgscrn.dat share/marlock/hatscrn.dat \
                share/man/man1/marlock.1.gz share/man/man1/marlset.1.gz \
                share/man/man1/marlpost.1.gz share/man/man1/marlcfg.1.gz \
                share/man/man5/marlock.toml.5.gz share/doc/marlock/copyright \
                share/doc/marlock/examples/systemd/marlock.path; do
        [ -s "$root$prefix/$file" ] || fail "$what: missing $prefix/$file"
    done
    if command -v readelf >/dev/null 2>&1; then
        readelf -S "$root$prefix/bin/marlock" | grep -q '\.symtab' && fail "$what: not stripped"
    fi
    local version
    version=$("$root$prefix/bin/marlcfg" --version) || fail "$what: marlcfg --version failed"
    [[ $version == "marlcfg "* ]] || fail "$what: marlcfg --version said '$version'"
    # Installed in place, marlset finds its screens; staged, it names the prefix's data directory,
    # not the stage's.
    local lookup expected=found
    [ -n "$root" ] && expected="$prefix/share/marlock"
    lookup=$(screen_lookup_of "$root$prefix/bin/marlset")
    [ "$lookup" = "$expected" ] && pass "$what: installed; screen lookup: $lookup" ||
        fail "$what: marlset's screen lookup gave '$lookup', not '$expected'"
}

# 1. PREFIX as an argument.
run_install "$src/run" install PREFIX="$work/prefix" && check_tree "" "$work/prefix" "PREFIX argument"

# 2. PREFIX and DESTDIR as arguments: a prefix that does not exist on this machine.
prefix="/opt/marl-install-test-$$"
run_install "$src/run" install PREFIX="$prefix" DESTDIR="$work/stage" &&
    check_tree "$work/stage" "$prefix" "PREFIX and DESTDIR arguments"
if [ -e "$prefix" ]; then
    fail "DESTDIR install wrote to $prefix itself"; rm -rf "$prefix"
fi

# 3. Both from the environment.
run_install env PREFIX="$work/envprefix" DESTDIR="$work/envstage" "$src/run" install &&
    check_tree "$work/envstage" "$work/envprefix" "PREFIX and DESTDIR environment"

# 4. A relative PREFIX is taken from the directory ./run was started in.
run_install "$src/run" install PREFIX=relative && check_tree "" "$work/relative" "relative PREFIX"

# 5. An unknown argument installs nothing.
(cd "$work" && "$src/run" install PREFIX="$work/never" BOGUS=1 >"$work/bogus.log" 2>&1)
status=$?
[ $status -eq 2 ] && grep -q "BOGUS=1" "$work/bogus.log" && pass "unknown argument: status 2" ||
    fail "unknown argument: status $status: $(cat "$work/bogus.log")"
[ -e "$work/never" ] && fail "an install with an unknown argument wrote $work/never"

[ "$failures" -eq 0 ] && echo "all install checks passed"
exit $((failures > 0))
