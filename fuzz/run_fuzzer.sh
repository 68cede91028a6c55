#!/usr/bin/env bash
# Runs one libFuzzer target of a MARL_FUZZ build for a while, starting from its seeds.
#   fuzz/run_fuzzer.sh BUILD_DIR TARGET [SECONDS] [extra libFuzzer flags...]
# One process in the foreground (as -jobs=1, without its log file in the working directory).
# New inputs go to BUILD_DIR/fuzz-corpus/TARGET (the checked-in seeds stay as they are); a crash
# or broken invariant leaves its input as BUILD_DIR/fuzz-artifacts/TARGET/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 target=$2 seconds=${3:-150}
shift $(( $# < 3 ? $# : 3 ))

# The seed folders of each target, as fuzz/targets.cpp lists them for the replay test.
seeds=("fuzz/corpus/$target")
case "$target" in
    tic_parser) seeds+=(tests/fixtures/tics) ;;
    screen_source) seeds+=(screens) ;;
    config_document) seeds+=(examples/demo-node.toml) ;;
esac
case "$target" in
    dupe_database) max_len=24576 ;;
    screen_source) max_len=16384 ;;
    *) max_len=8192 ;;
esac

work="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
mkdir -p "$work" "$artifacts"
for seed in "${seeds[@]}"; do
    if [ -d "$seed" ]; then find "$seed" -maxdepth 1 -type f -exec cp -n {} "$work/" \;; else cp -n "$seed" "$work/"; fi
done
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$work"
