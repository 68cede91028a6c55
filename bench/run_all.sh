#!/usr/bin/env bash
# Figures of the accepted path, side by side in one run:
#   - the CRC check's throughput against plain reading of the same cached 1 GiB file;
#   - TICs per second of whole runs over N = 1,000 and N = 10,000 TICs (20 areas, one uplink and
#     10 downlinks each, files of 1 to 64 KiB) and the ratio of their times;
#   - peak resident memory of a run that takes one 1 GiB file, moved on one file system and
#     copied across two (when /dev/shm is another one with room).
#   bash bench/run_all.sh BUILD_DIR
# Work files live under /tmp/plb-* (short paths: the netmail subjects carry them) and
# /dev/shm/plb-*, and are deleted at the end.
set -euo pipefail
build=${1:-build/default}
bench="$(realpath "$build/bench/marl_workload")"
marlock="$(realpath "$build/processor/marlock")"
made=()
fresh() {  # a new, short work directory in $REPLY (each workload gets its own root)
    REPLY=$(mktemp -d "$1/plb-XXXXXX")
    made+=("$REPLY")
}
cleanup() { [ ${#made[@]} -gt 0 ] && rm -rf "${made[@]}"; return 0; }
trap cleanup EXIT

GiB=$((1 << 30))

echo "== CRC check against plain read (1 GiB, cached)"
fresh /tmp; big=$REPLY
"$bench" workload "$big" 1 1 0 "$GiB" "$GiB"
"$bench" crc "$big/i/F0000000.ZIP"

echo "== Peak memory of a run that takes one 1 GiB file"
read -r secs status rss < <("$bench" run "$big" "$marlock")
printf 'same file system (rename):   %6.2f s  exit %d  peak RSS %6.1f MiB (target < 64)\n' \
    "$secs" "$status" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
rm -rf "$big"
free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
if [ "$(stat -c %d /tmp)" != "$(stat -c %d /dev/shm 2>/dev/null || echo same)" ] &&
   [ "${free_kib:-0}" -gt $((2 * 1024 * 1024)) ]; then
    fresh /dev/shm; shm=$REPLY
    fresh /tmp; big=$REPLY
    "$bench" workload "$big" 1 1 0 "$GiB" "$GiB" "$shm/i"
    read -r secs status rss < <("$bench" run "$big" "$marlock")
    printf 'across file systems (copy):  %6.2f s  exit %d  peak RSS %6.1f MiB (target < 64)\n' \
        "$secs" "$status" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    rm -rf "$big" "$shm"
else
    echo "across file systems (copy):  skipped (no second file system with 2 GiB free at /dev/shm)"
fi

echo "== Whole runs (20 areas, 1 uplink and 10 downlinks each, files of 1 to 64 KiB)"
declare -A took
for n in 1000 10000; do
    fresh /tmp; node=$REPLY
    "$bench" workload "$node" "$n" 20 10 1024 65536
    sync
    read -r secs status rss < <("$bench" run "$node" "$marlock")
    took[$n]=$secs
    printf 'N = %5d: %7.2f s  %7.0f TICs/s  exit %d  peak RSS %5.1f MiB\n' "$n" "$secs" \
        "$(awk -v n="$n" -v s="$secs" 'BEGIN { print n / s }')" "$status" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
    if grep -q "Subject too long" "$node/run.out"; then echo "  (some netmail subjects did not fit)"; fi
    rm -rf "$node"
done
awk -v a="${took[1000]}" -v b="${took[10000]}" \
    'BEGIN { printf "time ratio 10,000 / 1,000: %.2f (target <= 11)\n", b / a }'
