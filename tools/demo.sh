#!/usr/bin/env bash
# The demo: lays out a sample node under DEMO_DIR and runs every program built so far on it.
#   bash tools/demo.sh BUILD_DIR DEMO_DIR      (./run demo: build/default build/demo)
#
# DEMO_DIR is wiped first, so the demo can be run again and again. Its layout:
#   node/     the node directory (AREAS.TIC, NODES.TIC, DIR.TIC, DUPES, HOLD), working dir of the
#             programs          host/     the BBS's configuration files and file base
#   inbound/  TICs and files from the uplink 2:250/1      netmail/  file-attach messages
#   files/    the area directories (nasa, fsx, local)
#   outb/     the BSO outbound binkd reads (flow files; the demo node's mode is "both")
#
# One section per program below, each marked "=== program ===". A section checks that its
# binary exists, runs it (or says how to), and adds its lines to the summary.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR DEMO_DIR" >&2
    exit 2
fi
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "$1" && pwd)
DEMO_DIR=$2
case "$DEMO_DIR" in
    ""|/) echo "demo: refusing to wipe '$DEMO_DIR'" >&2; exit 2 ;;
esac
rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR"
DEMO_DIR=$(cd "$DEMO_DIR" && pwd)
# Netmail subjects carry the host paths of the attached file and of its TIC and hold only 71
# characters, so the programs reach the tree through a short link (/tmp/md-UID -> DEMO_DIR).
RUN_DIR=/tmp/md-$(id -u)
if [ -L "$RUN_DIR" ] || [ ! -e "$RUN_DIR" ]; then
    ln -sfn "$DEMO_DIR" "$RUN_DIR"
else
    echo "demo: $RUN_DIR exists and is not a link; using long paths (netmail subjects may not fit)" >&2
    RUN_DIR=$DEMO_DIR
fi
NODE_DIR=$RUN_DIR/node
HOST_DIR=$RUN_DIR/host

SUMMARY=()
summary() { SUMMARY+=("$*"); }
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
    heading() { printf '\n\033[1m== %s ==\033[0m\n' "$*"; }
else
    heading() { printf '\n== %s ==\n' "$*"; }
fi
binary() { [ -x "$BUILD_DIR/$1" ] && echo "$BUILD_DIR/$1"; }
# "name (size)" of every file under a directory, relative to it, one per line.
listing() {
    [ -d "$1" ] || return 0
    (cd "$1" && find . -type f -printf '%P (%s bytes)\n' | sort)
}

# Every BSO flow file under outb/ (all zones, points), relative to the demo directory.
flow_files() {
    [ -d "$DEMO_DIR" ] || return 0
    (cd "$DEMO_DIR" && find . -path './outb*' -type f -iname '*.?lo' -printf '%P\n' | sort)
}

# === marlcfg: the node's configuration ===
heading "marlcfg: configuring node 2:250/999 from examples/demo-node.toml"
MARLCFG=$(binary tools/marlcfg/marlcfg) || {
    echo "demo: $BUILD_DIR/tools/marlcfg/marlcfg is missing; build first (./run build)" >&2
    exit 1
}
"$MARLCFG" import "$SOURCE_DIR/examples/demo-node.toml" "$NODE_DIR" --host "$HOST_DIR" --mkdirs
cp "$SOURCE_DIR"/examples/demo/inbound/* "$DEMO_DIR/inbound/"
# binkd's outbound root: binkd (not marlock) owns it, and marlock refuses to run without it.
mkdir -p "$DEMO_DIR/outb"
for screens in cfgscrn.dat hatscrn.dat; do
    if [ -f "$BUILD_DIR/screens/$screens" ]; then cp "$BUILD_DIR/screens/$screens" "$NODE_DIR/"; fi
done
"$MARLCFG" export "$NODE_DIR" > "$DEMO_DIR/node-config.toml"
echo "node directory: $NODE_DIR"
echo "configuration as read back: $DEMO_DIR/node-config.toml"
summary "Node: $(grep -c '^\[\[node\]\]' "$DEMO_DIR/node-config.toml") nodes," \
        "areas $(grep "^tag = " "$DEMO_DIR/node-config.toml" | sed "s/tag = //; s/'//g" | paste -sd, -)," \
        "$(ls "$DEMO_DIR/inbound" | grep -ci '\.tic$') TICs waiting in inbound/"

# === marlock: the TIC processor ===
heading "marlock: processing the inbound TICs"
if MARLOCK=$(binary processor/marlock); then
    status=0
    (cd "$NODE_DIR" && IVR="$HOST_DIR" "$MARLOCK" > "$DEMO_DIR/marlock.log") || status=$?
    echo "--- processing log (standard output, $DEMO_DIR/marlock.log) ---"
    cat "$DEMO_DIR/marlock.log"
    summary "marlock: exit status $status; log in marlock.log"
    # >>> processor summary: what the run did (renamed TICs, files placed, messages written) >>>
    echo "--- inbound/ after the run (a refused TIC carries its code as extension) ---"
    listing "$DEMO_DIR/inbound"
    refused=$(cd "$DEMO_DIR/inbound" && ls | grep -iE '\.(BAR|BDR|BDP|BND|BRC|BPW|BDE|BCR|BSZ)$' |
              paste -sd, -) || true
    summary "marlock: refused TICs renamed with their codes: ${refused:-none}"
    placed=$(listing "$DEMO_DIR/files" | grep -vc '^[^/]*/FILES\.BBS ' || true)
    summary "marlock: $placed files placed in their areas," \
            "$(listing "$NODE_DIR/HOLD" | grep -c . || true) TICs written to node/HOLD/ and" \
            "$(listing "$DEMO_DIR/netmail" | grep -c . || true) file-attach messages to netmail/ for the downlinks"
    summary "marlock: $(flow_files | grep -c . || true) flow files in outb/ for binkd"
    # <<< processor summary <<<
else
    echo "(not built yet: $BUILD_DIR/processor/marlock)"
    summary "marlock: not built yet"
fi

# === marlset: the configuration editor (full screen, interactive) ===
heading "marlset: the configuration editor"
if MARLSET=$(binary setup/marlset); then
    echo "interactive; open it on the demo node with:"
    echo "  (cd '$NODE_DIR' && IVR='$HOST_DIR' '$MARLSET')"
    summary "marlset: built (interactive, not run)"
    trap '[ $? -ne 0 ] || printf "\nopen marlset on the demo node with:\n  cd %q && IVR=%q %q\n" "$NODE_DIR" "$HOST_DIR" "$MARLSET"' EXIT
else
    echo "(not built yet: $BUILD_DIR/setup/marlset)"
    summary "marlset: not built yet"
fi

# === marlpost: the hatch program (full screen, interactive) ===
heading "marlpost: the hatch program"
if MARLPOST=$(binary hatch/marlpost); then
    echo "interactive; open it on the demo node with:"
    echo "  (cd '$NODE_DIR' && '$MARLPOST')"
    summary "marlpost: built (interactive, not run)"
else
    echo "(not built yet: $BUILD_DIR/hatch/marlpost)"
    summary "marlpost: not built yet"
fi

# === summary ===
heading "summary"
printf '%s\n' "${SUMMARY[@]}"
echo
echo "inbound/ (accepted TICs are gone; rejected ones renamed .BAR .BDR .BDP .BND .BRC .BPW .BDE .BCR):"
listing "$DEMO_DIR/inbound" | sed 's/^/  /'
echo "files placed in the areas (files/):"
listing "$DEMO_DIR/files" | sed 's/^/  /'
echo "host file base (host/files/):"
listing "$HOST_DIR/files" | sed 's/^/  /'
echo "outbound TICs (node/HOLD/):"
listing "$NODE_DIR/HOLD" | sed 's/^/  /'
echo "netmail messages (netmail/):"
listing "$DEMO_DIR/netmail" | sed 's/^/  /'
echo "BSO outbound for binkd (outb/, a flow file per node and flavour, with its lines):"
flow_files | while read -r flow; do
    echo "  $flow"
    sed 's/^/      /' "$DEMO_DIR/$flow"
done
