#!/usr/bin/env bash
# The service examples as their own tools read them: the systemd units pass `systemd-analyze
# verify` without a message (their ExecStart pointed at the built marlock), and so does binkd's
# unit with the example's drop-in; binkd takes the exec line of the binkd example, logrotate takes
# the logrotate file (the example's user replaced). A tool that is not installed is skipped with a
# note. Without any tool: the drop-in opens every directory the exec line names for writing.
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

# binkd's unit makes the file system read-only (ProtectSystem=strict): the drop-in must open the
# configuration directory and the log's directory of the exec line that binkd starts.
checked=$((checked + 1))
dropin=$examples/binkd/binkd.service.d/marlock.conf
exec_line=$(sed -n 's/^exec "\(.*\)" .*/\1/p' "$examples/binkd/binkd.conf")
config_dir=$(sed -n 's/.* -c \([^ ]*\).*/\1/p' <<<"$exec_line")
log_dir=$(dirname "$(sed -n 's/.* --log \([^ ]*\).*/\1/p' <<<"$exec_line")")
mapfile -t writable < <(sed -n 's/^ReadWritePaths=-\{0,1\}//p' "$dropin")
for needed in "$config_dir" "$log_dir"; do
    covered=no
    for w in "${writable[@]}"; do
        [[ $needed == "${w%/}" || $needed == "${w%/}"/* ]] && covered=yes
    done
    [ "$needed" != . ] && [ $covered = yes ] && pass "the binkd drop-in opens $needed" ||
        fail "the binkd drop-in does not open '$needed' (ReadWritePaths: ${writable[*]})"
done
if command -v systemd-analyze >/dev/null 2>&1; then
    mkdir -p "$work/binkd-units/binkd.service.d"
    if [ -f /lib/systemd/system/binkd.service ]; then
        cp /lib/systemd/system/binkd.service "$work/binkd-units/"
    else  # a stand-in for the Debian unit, with its protection
        printf '[Service]\nExecStart=%s\nProtectSystem=strict\n' "$marlock" \
            >"$work/binkd-units/binkd.service"
    fi
    cp "$dropin" "$work/binkd-units/binkd.service.d/"
    said=$(cd "$work/binkd-units" && systemd-analyze verify --man=no ./binkd.service 2>&1)
    [ -z "$said" ] && pass "systemd-analyze verify: binkd's unit with the drop-in" ||
        fail "systemd-analyze verify of binkd's unit with the drop-in said:"$'\n'"$said"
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

[ "$failures" -eq 0 ] && echo "all example checks passed"
exit $((failures > 0))
