#!/usr/bin/env bash
# The service examples as their own tools read them: the systemd units pass `systemd-analyze
# verify` without a message (their ExecStart pointed at the built marlock), binkd takes the exec
# line of the binkd example, logrotate takes the logrotate file (the example's user replaced).
# A tool that is not installed is skipped with a note; with none of them the test is skipped (77).
#   examples_test.sh EXAMPLES_DIR MARLOCK_BINARY
set -uo pipefail

examples=$(realpath "$1")
marlock=$(realpath "$2")
work=$(mktemp -d /tmp/marl_examples.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
checked=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if command -v systemd-analyze >/dev/null 2>&1; then
    checked=$((checked + 1))
    mkdir "$work/units"
    sed "s|/usr/bin/marlock|$marlock|" "$examples/systemd/marlock.service" >"$work/units/marlock.service"
    cp "$examples/systemd/marlock.timer" "$examples/systemd/marlock.path" "$work/units/"
    said=$(cd "$work/units" && systemd-analyze verify --man=no \
        ./marlock.service ./marlock.timer ./marlock.path 2>&1)
    [ -z "$said" ] && pass "systemd-analyze verify: the three units" ||
        fail "systemd-analyze verify said:"$'\n'"$said"
else
    echo "note: systemd-analyze is not installed: units not checked"
fi

if command -v binkd >/dev/null 2>&1; then
    checked=$((checked + 1))
    mkdir -p "$work/binkd/in" "$work/binkd/tmp" "$work/binkd/out"
    {
        echo "domain fidonet $work/binkd/out 2"
        echo "address 2:250/999@fidonet"
        printf 'sysname "t"\nsysop "t"\nlocation "t"\nnodeinfo "t"\n'
        echo "inbound $work/binkd/in"
        echo "temp-inbound $work/binkd/tmp"
        grep -v '^#' "$examples/binkd/binkd.conf"
    } >"$work/binkd/binkd.conf"
    command=$(sed -n 's/^exec "\(.*\)" .*/\1/p' "$examples/binkd/binkd.conf")
    dump=$(binkd -d "$work/binkd/binkd.conf" 2>&1)
    status=$?
    [ $status -eq 0 ] && [[ $dump == *"\"$command\" on \"*.tic\""* ]] &&
        pass "binkd takes the exec line" || fail "binkd -d (status $status) did not list the exec line"
else
    echo "note: binkd is not installed: exec line not checked"
fi

if command -v logrotate >/dev/null 2>&1; then
    checked=$((checked + 1))
    # The example's user and group (fido) need not exist here: root stands in for them.
    sed 's/\bfido\b/root/g' "$examples/logrotate/marlock" >"$work/logrotate.conf"
    said=$(logrotate -d --state "$work/logrotate.state" "$work/logrotate.conf" 2>&1)
    status=$?
    [ $status -eq 0 ] && ! grep -qi 'error' <<<"$said" && pass "logrotate -d takes the file" ||
        fail "logrotate -d (status $status) said:"$'\n'"$said"
else
    echo "note: logrotate is not installed: logrotate file not checked"
fi

[ "$checked" -eq 0 ] && { echo "no tool to check the examples with: skipped"; exit 77; }
[ "$failures" -eq 0 ] && echo "all example checks passed"
exit $((failures > 0))
