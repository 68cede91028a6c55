#!/usr/bin/env bash
# End-to-end: marlset in a real terminal (tmux, 80 x 25) on a fresh node directory.
#   marlset_tmux_test.sh MARLSET CFGSCRN_DAT
# Checks: the start-up message of a node without host files; the main menu's labels; F1's screen
# and the way back; leaving by a click on the exit label (an xterm SGR mouse report) and by F4;
# the terminal given back (alternate screen left, mouse reporting off, cursor shown, the shell's
# prompt and earlier output back); and no processor time used while the menu waits for a key.
# Exits 77 (skipped) when tmux is not installed.
set -uo pipefail

marlset=$(realpath "$1")
cfgscrn=$(realpath "$2")
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d /tmp/marlset_tmux.XXXXXX)
sock="$work/tmux.sock"
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

screen() { tm capture-pane -p -t e2e; }
# Waits up to 5 s for a text on the screen.
wait_for() {
    local i
    for i in $(seq 50); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
pane_flag() { tm display-message -p -t e2e "#{$1}"; }

# The node: host files in their own directory (named by IVR), the screen file in the node.
mkdir -p "$work/node" "$work/host" "$work/bare"
head -c 6144 /dev/zero >"$work/host/CONFIG.IVR"
head -c 2777 /dev/zero >"$work/host/CONSTANT.IVR"
cp "$cfgscrn" "$work/node/cfgscrn.dat"

tm new-session -d -s e2e -x 80 -y 25 \
    "env -i PATH=/usr/bin:/bin HOME=$work HISTFILE= TERM=screen PS1='e2e-prompt\$ ' bash --norc --noprofile"
wait_for 'e2e-prompt$' || { fail "the shell did not start"; screen; exit 1; }

# 1. A node without host files: the message, on the normal screen, and a non-zero status.
tm send-keys -t e2e "cd $work/bare && $marlset; echo status=\$?" Enter
if wait_for 'status=1' && screen | grep -qF 'Cannot open ivr config file!'; then
    pass "missing host files: message and status 1"
else
    fail "missing host files"; screen
fi
[ -e "$work/bare/DIR.TIC" ] && fail "files were created although the start-up failed"
tm send-keys -t e2e "clear" Enter
sleep 0.2

# Runs marlset on the node and waits for the menu; leaves its pid in $pid.
start_menu() {
    tm send-keys -t e2e "echo before-$1; cd $work/node && IVR=$work/host $marlset; echo status=\$?" Enter
    if ! wait_for 'F4 Exit'; then
        fail "$1: no main menu"; screen; return 1
    fi
    local shell_pid
    shell_pid=$(pane_flag pane_pid)
    pid=$(pgrep -P "$shell_pid" -x marlset | head -1)
}

# utime + stime of a process, in clock ticks.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

check_restored() {
    local what=$1
    if wait_for 'status=0'; then pass "$what: status 0"; else fail "$what: no status 0"; screen; fi
    [ "$(pane_flag alternate_on)" = 0 ] || fail "$what: still on the alternate screen"
    [ "$(pane_flag mouse_any_flag)" = 0 ] && [ "$(pane_flag mouse_sgr_flag)" = 0 ] ||
        fail "$what: mouse reporting left on"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "$what: cursor left hidden"
    if screen | grep -qF "before-$what" && screen | tail -n +2 | grep -qF 'e2e-prompt$' &&
        ! screen | grep -qF 'F1 Area Setup'; then
        pass "$what: terminal given back with the earlier output and the prompt"
    else
        fail "$what: terminal not given back"; screen
    fi
}

# 2. The menu, F1's screen and back, idle without processor time, then a click on "F4 Exit".
if start_menu click; then
    labels_ok=1
    for label in 'F1 Area Setup' 'F2 Node Setup' 'F3 Directory' 'F4 Exit'; do
        screen | sed -n 1p | grep -qF "$label" || { labels_ok=0; fail "label '$label' not on row 1"; }
    done
    [ $labels_ok = 1 ] && pass "main menu labels on row 1"
    [ "$(pane_flag alternate_on)" = 1 ] || fail "the menu is not on the alternate screen"
    # The shell has no locale set (plain C): the frames and shades still show as Unicode.
    if screen | sed -n 3p | grep -qF '░╔══' && screen | sed -n 23p | grep -qF '╚══'; then
        pass "box drawing and shades shown without a UTF-8 locale"
    else
        fail "box drawing lost without a UTF-8 locale"; screen | sed -n 1,4p
    fi

    tm send-keys -t e2e F1
    if wait_for 'Area tag'; then pass "F1 opens the area screen"; else fail "F1"; screen; fi
    tm send-keys -t e2e Escape
    if wait_for 'F4 Exit' && ! screen | grep -qF 'Area tag'; then
        pass "Esc returns to the menu"
    else
        fail "no way back from the F1 screen"; screen
    fi

    if [ -n "${pid:-}" ] && [ -r "/proc/$pid/stat" ]; then
        before=$(cpu_ticks "$pid")
        sleep 2
        after=$(cpu_ticks "$pid")
        if [ $((after - before)) -le 2 ]; then
            pass "idle for 2 s: $((after - before)) ticks"
        else
            fail "idle wait used $((after - before)) ticks in 2 s"
        fi
    else
        fail "marlset's process not found"
    fi

    # Left button press and release on column 50 of row 1 (inside "F4 Exit", columns 47-53).
    tm send-keys -t e2e -H 1b 5b 3c 30 3b 35 30 3b 31 4d 1b 5b 3c 30 3b 35 30 3b 31 6d
    check_restored click
fi
tm send-keys -t e2e "clear" Enter
sleep 0.2

# 3. F4 leaves as well; the second run finds DUPES, HOLD and the files in place.
if start_menu f4; then
    tm send-keys -t e2e F4
    check_restored f4
fi
tm send-keys -t e2e "clear" Enter
sleep 0.2

# 4. Ctrl+Z gives the terminal to the shell (no mouse reports typed into it) and fg takes it
#    back with the screen drawn again.
if start_menu stop; then
    tm send-keys -t e2e C-z
    if wait_for 'Stopped'; then
        [ "$(pane_flag alternate_on)" = 0 ] || fail "stopped: still on the alternate screen"
        [ "$(pane_flag mouse_any_flag)" = 0 ] && [ "$(pane_flag mouse_sgr_flag)" = 0 ] ||
            fail "stopped: mouse reporting left on in the shell"
        [ "$(pane_flag cursor_flag)" = 1 ] || fail "stopped: cursor left hidden"
        tm send-keys -t e2e "clear; fg" Enter
        if wait_for 'F4 Exit' && [ "$(pane_flag alternate_on)" = 1 ] &&
            [ "$(pane_flag mouse_sgr_flag)" = 1 ] && [ "$(pane_flag cursor_flag)" = 0 ]; then
            pass "stopped and continued: terminal given back and taken again"
        else
            fail "fg: the menu, the mouse or the hidden cursor did not come back"; screen
        fi
        tm send-keys -t e2e F4
        sleep 0.5
        tm send-keys -t e2e "echo fg-status=\$?" Enter
        wait_for 'fg-status=0' || { fail "stop: no status 0 after fg and F4"; screen; }
        [ "$(pane_flag mouse_any_flag)" = 0 ] || fail "stop: mouse reporting left on at the end"
    else
        fail "Ctrl+Z did not stop marlset"; screen
    fi
fi

for f in DIR.TIC AREAS.TIC NODES.TIC; do
    [ -f "$work/node/$f" ] && [ ! -s "$work/node/$f" ] || fail "$f not created empty"
done
[ -d "$work/node/DUPES" ] && [ -d "$work/node/HOLD" ] || fail "DUPES or HOLD not created"

if [ $failures -eq 0 ]; then echo "all checks passed"; exit 0; fi
echo "$failures check(s) failed"
exit 1
