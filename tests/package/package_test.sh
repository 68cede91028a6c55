#!/usr/bin/env bash
# End-to-end: ./run package builds the Debian package and prints its path last; unpacked with
# dpkg-deb -x into a temporary root, it holds the four programs (stripped, each answering
# --version with the package's version and --help), the screen files where the programs look
# for them, every manual page (rendering without a warning), the examples and the copyright
# file, and nothing else: no test program, no file outside /usr, no configuration file.
#   package_test.sh SOURCE_DIR
# Exits 77 (skipped) when dpkg-deb, cpack or man is missing.
set -uo pipefail

src=$(realpath "$1")
for tool in dpkg-deb cpack man; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d /tmp/marl_package.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if ! "$src/run" package >"$work/package.log" 2>&1; then
    fail "./run package failed:"; tail -n 30 "$work/package.log"; exit 1
fi
deb=$(tail -n 1 "$work/package.log")
if [[ $deb != /*.deb || ! -f $deb ]]; then
    fail "the last line of ./run package is not the package's path: '$deb'"; exit 1
fi
pass "./run package printed $deb"

project_version=$(sed -n 's/^project(marlock VERSION \([^ )]*\).*/\1/p' "$src/CMakeLists.txt")
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$project_version" ] && pass "package version $version" ||
    fail "package version '$version', project version '$project_version'"
[ "$(dpkg-deb -f "$deb" Package)" = marlock ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libncursesw6* ]] && pass "shlibdeps: $depends" ||
    fail "dependencies not computed: '$depends'"

dpkg-deb -e "$deb" "$work/control"
[ -s "$work/control/conffiles" ] && fail "the package has conffiles: $(cat "$work/control/conffiles")"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$')
[ -z "$outside" ] && pass "every path under /usr" || fail "paths outside /usr: $outside"

root="$work/root"
dpkg-deb -x "$deb" "$root"

programs=(marlock marlset marlpost marlcfg)
installed=$(cd "$root/usr/bin" && ls | sort | tr '\n' ' ')
[ "$installed" = "marlcfg marlock marlpost marlset " ] && pass "usr/bin holds the four programs" ||
    fail "usr/bin holds: $installed"
for program in "${programs[@]}"; do
    binary="$root/usr/bin/$program"
    out=$(cd "$work" && "$binary" --version 2>"$work/err"); status=$?
    [ $status -eq 0 ] && [ "$out" = "$program $version" ] && [ ! -s "$work/err" ] &&
        pass "$program --version: $out" || fail "$program --version: status $status, '$out'"
    out=$(cd "$work" && "$binary" --help 2>"$work/err"); status=$?
    [ $status -eq 0 ] && [[ $out == *"$program"* ]] && [ ! -s "$work/err" ] &&
        pass "$program --help" || fail "$program --help: status $status"
    if command -v readelf >/dev/null 2>&1; then
        readelf -S "$binary" | grep -q '\.symtab' && fail "$program is not stripped"
    fi
done

for file in usr/share/marlock/cfgscrn.dat usr/share/marlock/hatscrn.dat \
            usr/share/doc/marlock/copyright \
            usr/share/doc/marlock/examples/cron/marlock \
            usr/share/doc/marlock/examples/systemd/marlock.service \
            usr/share/doc/marlock/examples/systemd/marlock.timer \
            usr/share/doc/marlock/examples/systemd/marlock.path \
            usr/share/doc/marlock/examples/binkd/binkd.conf \
            usr/share/doc/marlock/examples/binkd/binkd.service.d/marlock.conf \
            usr/share/doc/marlock/examples/logrotate/marlock \
            usr/share/doc/marlock/examples/demo-node.toml; do
    [ -s "$root/$file" ] || fail "missing: /$file"
done

# The full-screen programs look for their screen files in /usr/share/marlock when the working
# directory has none: marlset names the places it looked after its other start-up steps.
node="$work/node"
mkdir -p "$node" "$work/host"
head -c 6144 /dev/zero >"$work/host/CONFIG.IVR"
head -c 2777 /dev/zero >"$work/host/CONSTANT.IVR"
out=$(cd "$node" && IVR="$work/host" "$root/usr/bin/marlset" </dev/null 2>&1)
[[ $out == *"or in /usr/share/marlock"* ]] && pass "marlset looks in /usr/share/marlock" ||
    fail "marlset without a screen file said: $out"

for page in man1/marlock.1 man1/marlset.1 man1/marlpost.1 man1/marlcfg.1 man5/marlock.toml.5; do
    file="$root/usr/share/man/$page.gz"
    if [ ! -f "$file" ]; then fail "missing page: $page"; continue; fi
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
    name=$(basename "$page")
    if [ -n "$warnings" ]; then
        fail "$page renders with warnings:"; printf '%s\n' "$warnings"
    elif [[ $text != *"${name%.*} -"* ]]; then
        fail "$page renders without its NAME line"
    else
        pass "$page renders"
    fi
done

[ "$failures" -eq 0 ] && echo "all package checks passed"
exit $((failures > 0))
