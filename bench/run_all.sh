#!/usr/bin/env bash
# Figures of the accepted path, side by side in one run:
#   - whole runs of marlock against the floor (bench/floor.cpp: the same output with only the
#     system calls it cannot do without), in one process and in 8, in both outbound modes: "msg"
#     (a netmail message per downlink) and "bso" (the binkd outbound: per downlink a flow file's
#     lines); N = 1,000 and N = 10,000 TICs of 1 to 64 KiB and N = 200 of 1 to 8 MiB (20 areas,
#     one uplink and 10 downlinks each), the ratios, t(10k)/t(1k) and peak resident memory;
#   - the CRC check's throughput against plain reading of the same cached 1 GiB file;
#   - peak resident memory of a run that takes one 1 GiB file, moved on one file system and
#     copied across two (when /dev/shm is another one with room).
#   bash bench/run_all.sh BUILD_DIR
# Environment: MARL_BENCH_REPEAT (rounds, default 3; each figure is the median of them),
# MARL_BENCH_SETS (default "1k 10k large"), MARL_BENCH_MODES (default "msg bso"),
# MARL_BENCH_MARLOCK (the marlock to time, default BUILD_DIR's), MARL_BENCH_EXTRA=0 to skip the
# CRC and 1 GiB figures, MARL_BENCH_ROOTFS=1 to run on the root file system even as root,
# MARL_BENCH_NO_WAIT=1 to time even when files were deleted there in the last five minutes.
#
# Run as root, the whole runs go on a journaled ext4 made for the benchmark: a file image under
# BUILD_DIR, formatted, loop-mounted and unmounted (and deleted) at the end; a real node's disk,
# and the same from run to run. Otherwise every run gets a fresh tree under /tmp, and all trees
# are made before the first timed run: on ext4 without a journal the inode allocator pays for
# files deleted in the last minutes, so nothing is deleted until every run is timed, and
# /tmp/plb-deleted remembers when, so that the next invocation waits out the five minutes.
# Trees have short paths (/tmp/plb-XXXXXX, or /tmp/pXXXX/XXXX on the loop device): the netmail
# subjects carry them and must fit 71 characters.
set -euo pipefail
build=${1:-build/default}
bench="$(realpath "$build/bench/marl_workload")"
floor="$(realpath "$build/bench/marl_floor")"
marlock="$(realpath "${MARL_BENCH_MARLOCK:-$build/processor/marlock}")"
repeat=${MARL_BENCH_REPEAT:-3}
read -r -a sets <<<"${MARL_BENCH_SETS:-1k 10k large}"
read -r -a modes <<<"${MARL_BENCH_MODES:-msg bso}"
deleted_stamp=/tmp/plb-deleted
areas=20 downlinks=10
made=()
mount_point="" image=""
tree_template=/tmp/plb-XXXXXX
fresh() {  # a new, short work directory in $REPLY (each run gets its own root)
    REPLY=$(mktemp -d "${1:-$tree_template}")
    made+=("$REPLY")
}
cleanup() {
    if [ -n "$mount_point" ]; then
        umount "$mount_point" || true
        rmdir "$mount_point" || true
        rm -f "$image"
        mount_point=""
    fi
    if [ ${#made[@]} -gt 0 ]; then rm -rf "${made[@]}"; touch "$deleted_stamp"; fi
    made=()
    return 0
}
trap cleanup EXIT
trap 'wait; exit 1' INT TERM
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# The workloads: name, N, smallest and largest file.
declare -A set_n=([1k]=1000 [10k]=10000 [large]=200)
declare -A set_min=([1k]=1024 [10k]=1024 [large]=1048576)
declare -A set_max=([1k]=65536 [10k]=65536 [large]=8388608)
# The runners: how each is started over a tree ($root), in each mode. marlock1 is marlock with
# one outbound writer ([run] workers = 1 in its marlock.toml), marlock the default pool.
runners=()
for mode in "${modes[@]}"; do
    for r in marlock1 marlock floor floor8; do runners+=("$mode.$r"); done
done
run_one() {  # mode.runner root -> "seconds status rss_kib"
    local flag=()
    [ "${1%%.*}" = bso ] && flag=(--bso)
    case "${1#*.}" in
        marlock1|marlock) "$bench" run "$2" "$marlock" ;;
        floor)   "$bench" run "$2" "$floor" "$2" "$downlinks" 1 "${flag[@]}" ;;
        floor8)  "$bench" run "$2" "$floor" "$2" "$downlinks" 8 "${flag[@]}" ;;
    esac
}
# The run's output is all there: a message per forward (msg), or a TIC in HOLD and two flow
# lines per forward (bso). Prints what is missing.
check_output() {  # mode root N
    local want=$(($3 * downlinks)) got
    if [ "$1" = msg ]; then
        got=$(find "$2/m" -name '*.MSG' | wc -l)
        [ "$got" = "$want" ] || echo "$got messages of $want"
    else
        got=$(find "$2/c/HOLD" -name '*.TIC' | wc -l)
        [ "$got" = "$want" ] || echo "$got TICs in HOLD of $want"
        got=$(cat "$2"/o/*.flo 2>/dev/null | wc -l)
        [ "$got" = $((2 * want)) ] || echo "$got flow lines of $((2 * want))"
    fi
}

# Where the trees go, and what file system that is.
base=/tmp
if [ "$(id -u)" = 0 ] && [ "${MARL_BENCH_ROOTFS:-0}" != 1 ] && command -v mkfs.ext4 >/dev/null; then
    # Room for every tree: its files, and a block and an inode for each TIC, message and flow file.
    kib=$((1024 * 1024)) inodes=65536
    for set in "${sets[@]}"; do
        n=${set_n[$set]} trees=$((repeat * ${#runners[@]}))
        files_kib=$((n * (${set_min[$set]} + ${set_max[$set]}) / 2 / 1024 * 11 / 10))
        kib=$((kib + trees * (files_kib + n * (2 * downlinks + 2) * 4)))
        inodes=$((inodes + trees * (n * (2 * downlinks + 2) + 1000)))
    done
    image="$(realpath "$build")/bench-ext4.img"
    mount_point=$(mktemp -d /tmp/pXXXX)
    rm -f "$image"
    truncate -s "${kib}K" "$image"
    if mkfs.ext4 -q -F -N "$inodes" "$image" && mount -o loop "$image" "$mount_point"; then
        base=$mount_point tree_template=$mount_point/XXXX
        fs_name="journaled ext4 on a loop device ($((kib / 1024 / 1024)) GiB image in $build)"
    else
        rmdir "$mount_point"; rm -f "$image"; mount_point="" image=""
    fi
fi
if [ "$base" = /tmp ]; then
    fs_name="$(findmnt -n -o FSTYPE -T /tmp) of /tmp (fresh directories on the root file system)"
    if [ -e "$deleted_stamp" ] && [ "${MARL_BENCH_NO_WAIT:-0}" != 1 ]; then
        age=$(($(date +%s) - $(stat -c %Y "$deleted_stamp")))
        if [ "$age" -lt 300 ]; then
            echo "== files were deleted $age s ago: waiting $((300 - age)) s (MARL_BENCH_NO_WAIT=1 skips)"
            sleep $((300 - age))
        fi
    fi
fi
echo "== File system of the whole runs: $fs_name"

echo "== Making the trees (${sets[*]}; $repeat rounds; ${runners[*]})"
declare -A tree
for set in "${sets[@]}"; do
    for ((r = 1; r <= repeat; ++r)); do
        for runner in "${runners[@]}"; do
            fresh
            tree[$set.$r.$runner]=$REPLY
            "$bench" workload "$REPLY" "${set_n[$set]}" "$areas" "$downlinks" \
                "${set_min[$set]}" "${set_max[$set]}"
            toml=""
            if [ "${runner%%.*}" = bso ]; then
                mkdir "$REPLY/o"
                toml+=$'[outbound]\nmode = "bso"\n'"bso = \"$REPLY/o\""$'\nzone = 2\n'
            fi
            [ "${runner#*.}" = marlock1 ] && toml+=$'[run]\nworkers = 1\n'
            if [ -n "$toml" ]; then printf '%s' "$toml" >"$REPLY/c/marlock.toml"; fi
        done
    done
done
sync
sleep 2

echo "== Timing (rounds interleaved, the median of $repeat)"
declare -A times rss
for ((r = 1; r <= repeat; ++r)); do
    for set in "${sets[@]}"; do
        for runner in "${runners[@]}"; do
            root=${tree[$set.$r.$runner]}
            read -r secs status kib < <(run_one "$runner" "$root")
            missing=$(check_output "${runner%%.*}" "$root" "${set_n[$set]}")
            if [ "$status" != 0 ] || [ -n "$missing" ]; then
                echo "  $set $runner round $r: exit $status${missing:+, }${missing//$'\n'/, }" >&2
            fi
            key=$set.$runner
            times[$key]="${times[$key]:-} $secs"
            if [ -z "${rss[$key]:-}" ] || [ "$kib" -gt "${rss[$key]}" ]; then rss[$key]=$kib; fi
            printf '  round %d %-5s %-13s %7.3f s  %6s MiB\n' "$r" "$set" "$runner" "$secs" "$(mib "$kib")"
        done
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A best
for key in "${!times[@]}"; do best[$key]=$(median "${times[$key]}"); done

echo
echo "== Whole runs on $fs_name:"
echo "   $areas areas, 1 uplink and $downlinks downlinks each (medians of $repeat rounds)"
echo "   m1: marlock with one outbound writer; m: with the pool; RSS: the larger of the two;"
echo "   the floors make the same output as the mode (bso: TICs and flow lines)"
printf '%-5s %-22s %9s %9s %8s %9s %9s %9s %9s\n' mode workload m1 m "RSS MiB" floor "floor x8" \
    "m1/floor" "m/floor8"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for mode in "${modes[@]}"; do
    for set in "${sets[@]}"; do
        k=$set.$mode
        m1=${best[$k.marlock1]} m=${best[$k.marlock]} f=${best[$k.floor]} f8=${best[$k.floor8]}
        kib=${rss[$k.marlock1]}; [ "${rss[$k.marlock]}" -gt "$kib" ] && kib=${rss[$k.marlock]}
        label="N=${set_n[$set]}, $((${set_min[$set]} / 1024))-$((${set_max[$set]} / 1024)) KiB"
        printf '%-5s %-22s %7.3f s %7.3f s %8s %7.3f s %7.3f s %9s %9s\n' "$mode" "$label" "$m1" "$m" \
            "$(mib "$kib")" "$f" "$f8" "$(ratio "$m1" "$f")" "$(ratio "$m" "$f8")"
    done
    if [ -n "${best[1k.$mode.marlock1]:-}" ] && [ -n "${best[10k.$mode.marlock1]:-}" ]; then
        echo "$mode t(10k)/t(1k): m1 $(ratio "${best[10k.$mode.marlock1]}" "${best[1k.$mode.marlock1]}")," \
             "m $(ratio "${best[10k.$mode.marlock]}" "${best[1k.$mode.marlock]}")," \
             "floor $(ratio "${best[10k.$mode.floor]}" "${best[1k.$mode.floor]}")," \
             "floor x8 $(ratio "${best[10k.$mode.floor8]}" "${best[1k.$mode.floor8]}")"
    fi
done
echo "targets: msg m1/floor <= 1.15 at 10k, bso m1/floor <= 1.2 at 10k, m/floor8 <= 1.5," \
     "large m1/floor <= 1.5, t(10k)/t(1k) <= the floor's, RSS < 12 MiB at 10k"

[ "${MARL_BENCH_EXTRA:-1}" = 0 ] && exit 0
cleanup

GiB=$((1 << 30))
echo
echo "== CRC check against plain read (1 GiB, cached)"
fresh /tmp/plb-XXXXXX; big=$REPLY
"$bench" workload "$big" 1 1 0 "$GiB" "$GiB"
"$bench" crc "$big/i/F0000000.ZIP"

echo "== Peak memory of a run that takes one 1 GiB file"
read -r secs status kib < <("$bench" run "$big" "$marlock")
printf 'same file system (rename):   %6.2f s  exit %d  peak RSS %6s MiB (target < 64)\n' \
    "$secs" "$status" "$(mib "$kib")"
free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
if [ "$(stat -c %d /tmp)" != "$(stat -c %d /dev/shm 2>/dev/null || echo same)" ] &&
   [ "${free_kib:-0}" -gt $((2 * 1024 * 1024)) ]; then
    fresh /dev/shm/plb-XXXXXX; shm=$REPLY
    fresh /tmp/plb-XXXXXX; big=$REPLY
    "$bench" workload "$big" 1 1 0 "$GiB" "$GiB" "$shm/i"
    read -r secs status kib < <("$bench" run "$big" "$marlock")
    printf 'across file systems (copy):  %6.2f s  exit %d  peak RSS %6s MiB (target < 64)\n' \
        "$secs" "$status" "$(mib "$kib")"
else
    echo "across file systems (copy):  skipped (no second file system with 2 GiB free at /dev/shm)"
fi
