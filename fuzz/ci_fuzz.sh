#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS on its corpus;
# the first crash or broken invariant fails the script, its input left under BUILD_DIR.
#   fuzz/ci_fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz} seconds=${2:-15}
targets=(tic_parser config_files host_records file_base_records dupe_database orphan_subject
         key_decoder screen_source config_document)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMARL_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
    echo "== fuzz $target (${seconds} s)"
    bash fuzz/run_fuzzer.sh "$build" "$target" "$seconds" 2>&1 | tail -n 3
done
