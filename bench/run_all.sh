#!/usr/bin/env bash
# Times one marlock run over 1,000 inbound TICs and one over 10,000 (every TIC passes every check)
# and reports the ratio, which should stay near 10 (linear growth).
#   bash bench/run_all.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
# A short root: the netmail subjects carry the host paths of the file and the outbound TIC.
work="$(mktemp -d /tmp/mlbXXXX)"
marlock="$(realpath "$build/processor/marlock")"
make_node="$(realpath "$build/bench/make_tic_node")"

time_run() {  # prints the seconds one run over N TICs takes
    local n=$1 root
    root="$work/$n"
    "$make_node" "$root" "$n"
    local start end
    start=$(date +%s.%N)
    (cd "$root/CFG" && IVR='C:\IVR' MARL_DRIVES="C=$root" NO_COLOR=1 "$marlock" >/dev/null 2>&1)
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}

t1=$(time_run 1000)
t10=$(time_run 10000)
printf 'marlock over  1000 TICs: %.3f s\n' "$t1"
printf 'marlock over 10000 TICs: %.3f s\n' "$t10"
awk -v a="$t1" -v b="$t10" 'BEGIN { printf "ratio: %.2f (linear growth gives about 10)\n", b / a }'
rm -rf "$work"

