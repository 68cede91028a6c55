#!/usr/bin/env bash
# Figures of the accepted path, side by side in one run:
#   - whole runs of marlock against the floor (bench/floor.cpp: the same output with only the
#     system calls it cannot do without), in one process and in 8: N = 1,000 and N = 10,000 TICs
#     of 1 to 64 KiB and N = 200 of 1 to 8 MiB (20 areas, one uplink and 10 downlinks each), the
#     ratios, t(10k)/t(1k) and peak resident memory;
#   - the CRC check's throughput against plain reading of the same cached 1 GiB file;
#   - peak resident memory of a run that takes one 1 GiB file, moved on one file system and
#     copied across two (when /dev/shm is another one with room).
#   bash bench/run_all.sh BUILD_DIR
# Environment: MARL_BENCH_REPEAT (rounds, default 3; each figure is the best of them),
# MARL_BENCH_SETS (default "1k 10k large"), MARL_BENCH_EXTRA=0 to skip the CRC and 1 GiB figures,
# MARL_BENCH_NO_WAIT=1 to time even when files were deleted in the last five minutes.
#
# Every run gets a fresh tree, and all trees are made before the first timed run: on ext4 without
# a journal the inode allocator pays for files deleted in the last minutes, so nothing is deleted
# until every run is timed. Trees live under /tmp/plb-* (short paths: the netmail subjects carry
# them) and are deleted at the end; /tmp/plb-deleted remembers when, so that the next invocation
# waits out the five minutes.
set -euo pipefail
build=${1:-build/default}
bench="$(realpath "$build/bench/marl_workload")"
floor="$(realpath "$build/bench/marl_floor")"
marlock="$(realpath "$build/processor/marlock")"
repeat=${MARL_BENCH_REPEAT:-3}
read -r -a sets <<<"${MARL_BENCH_SETS:-1k 10k large}"
deleted_stamp=/tmp/plb-deleted
areas=20 downlinks=10
made=()
fresh() {  # a new, short work directory in $REPLY (each run gets its own root)
    REPLY=$(mktemp -d "$1/plb-XXXXXX")
    made+=("$REPLY")
}
cleanup() {
    if [ ${#made[@]} -gt 0 ]; then rm -rf "${made[@]}"; touch "$deleted_stamp"; fi
    return 0
}
trap cleanup EXIT
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The workloads: name, N, smallest and largest file.
declare -A set_n=([1k]=1000 [10k]=10000 [large]=200)
declare -A set_min=([1k]=1024 [10k]=1024 [large]=1048576)
declare -A set_max=([1k]=65536 [10k]=65536 [large]=8388608)
# The runners: how each is started over a tree ($root). marlock1 is marlock with one outbound
# writer ([run] workers = 1 in its marlock.toml), marlock the default pool.
runners=(marlock1 marlock floor floor8)
run_one() {  # runner root -> "seconds status rss_kib"
    case "$1" in
        marlock1|marlock) "$bench" run "$2" "$marlock" ;;
        floor)   "$bench" run "$2" "$floor" "$2" "$downlinks" 1 ;;
        floor8)  "$bench" run "$2" "$floor" "$2" "$downlinks" 8 ;;
    esac
}

if [ -e "$deleted_stamp" ] && [ "${MARL_BENCH_NO_WAIT:-0}" != 1 ]; then
    age=$(($(date +%s) - $(stat -c %Y "$deleted_stamp")))
    if [ "$age" -lt 300 ]; then
        echo "== files were deleted $age s ago: waiting $((300 - age)) s (MARL_BENCH_NO_WAIT=1 skips)"
        sleep $((300 - age))
    fi
fi

echo "== Making the trees (${sets[*]}; $repeat rounds; ${runners[*]})"
declare -A tree
for set in "${sets[@]}"; do
    for ((r = 1; r <= repeat; ++r)); do
        for runner in "${runners[@]}"; do
            fresh /tmp
            tree[$set.$r.$runner]=$REPLY
            "$bench" workload "$REPLY" "${set_n[$set]}" "$areas" "$downlinks" \
                "${set_min[$set]}" "${set_max[$set]}"
            if [ "$runner" = marlock1 ]; then printf '[run]\nworkers = 1\n' >"$REPLY/c/marlock.toml"; fi
        done
    done
done
sync
sleep 2

echo "== Timing (rounds interleaved, best of $repeat)"
declare -A best rss
for ((r = 1; r <= repeat; ++r)); do
    for set in "${sets[@]}"; do
        for runner in "${runners[@]}"; do
            root=${tree[$set.$r.$runner]}
            read -r secs status kib < <(run_one "$runner" "$root")
            made_msgs=$(find "$root/m" -name '*.MSG' | wc -l)
            want=$((${set_n[$set]} * downlinks))
            if [ "$status" != 0 ] || [ "$made_msgs" != "$want" ]; then
                echo "  $set $runner round $r: exit $status, $made_msgs messages of $want" >&2
            fi
            key=$set.$runner
            if [ -z "${best[$key]:-}" ] || awk -v a="$secs" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
                best[$key]=$secs
            fi
            if [ -z "${rss[$key]:-}" ] || [ "$kib" -gt "${rss[$key]}" ]; then rss[$key]=$kib; fi
            printf '  round %d %-5s %-8s %7.3f s  %6s MiB\n' "$r" "$set" "$runner" "$secs" "$(mib "$kib")"
        done
    done
done

echo
echo "== Whole runs: $areas areas, 1 uplink and $downlinks downlinks each (best of $repeat)"
echo "   m1: marlock with one outbound writer; m: with the pool; RSS: the larger of the two"
printf '%-22s %9s %9s %8s %9s %9s %9s %9s\n' workload m1 m "RSS MiB" floor "floor x8" \
    "m1/floor" "m/floor8"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for set in "${sets[@]}"; do
    m1=${best[$set.marlock1]} m=${best[$set.marlock]} f=${best[$set.floor]} f8=${best[$set.floor8]}
    kib=${rss[$set.marlock1]}; [ "${rss[$set.marlock]}" -gt "$kib" ] && kib=${rss[$set.marlock]}
    label="N=${set_n[$set]}, $((${set_min[$set]} / 1024))-$((${set_max[$set]} / 1024)) KiB"
    printf '%-22s %7.3f s %7.3f s %8s %7.3f s %7.3f s %9s %9s\n' "$label" "$m1" "$m" \
        "$(mib "$kib")" "$f" "$f8" "$(ratio "$m1" "$f")" "$(ratio "$m" "$f8")"
done
if [ -n "${best[1k.marlock1]:-}" ] && [ -n "${best[10k.marlock1]:-}" ]; then
    echo "t(10k)/t(1k): m1 $(ratio "${best[10k.marlock1]}" "${best[1k.marlock1]}")," \
         "m $(ratio "${best[10k.marlock]}" "${best[1k.marlock]}")," \
         "floor $(ratio "${best[10k.floor]}" "${best[1k.floor]}")," \
         "floor x8 $(ratio "${best[10k.floor8]}" "${best[1k.floor8]}")"
fi
echo "targets: m1/floor <= 1.15 at 10k, m/floor8 <= 1.5, large m1/floor <= 1.5," \
     "t(10k)/t(1k) <= the floor's, RSS < 12 MiB at 10k"

[ "${MARL_BENCH_EXTRA:-1}" = 0 ] && exit 0
rm -rf "${made[@]}"; touch "$deleted_stamp"; made=()

GiB=$((1 << 30))
echo
echo "== CRC check against plain read (1 GiB, cached)"
fresh /tmp; big=$REPLY
"$bench" workload "$big" 1 1 0 "$GiB" "$GiB"
"$bench" crc "$big/i/F0000000.ZIP"

echo "== Peak memory of a run that takes one 1 GiB file"
read -r secs status kib < <("$bench" run "$big" "$marlock")
printf 'same file system (rename):   %6.2f s  exit %d  peak RSS %6s MiB (target < 64)\n' \
    "$secs" "$status" "$(mib "$kib")"
free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
if [ "$(stat -c %d /tmp)" != "$(stat -c %d /dev/shm 2>/dev/null || echo same)" ] &&
   [ "${free_kib:-0}" -gt $((2 * 1024 * 1024)) ]; then
    fresh /dev/shm; shm=$REPLY
    fresh /tmp; big=$REPLY
    "$bench" workload "$big" 1 1 0 "$GiB" "$GiB" "$shm/i"
    read -r secs status kib < <("$bench" run "$big" "$marlock")
    printf 'across file systems (copy):  %6.2f s  exit %d  peak RSS %6s MiB (target < 64)\n' \
        "$secs" "$status" "$(mib "$kib")"
else
    echo "across file systems (copy):  skipped (no second file system with 2 GiB free at /dev/shm)"
fi
