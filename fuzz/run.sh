#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
dir=build-fuzz
[ -f $dir/build.ninja ] || cmake -S . -B $dir -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMRIVI_FUZZ=ON -DOMRIVI_TESTS=OFF -DOMRIVI_BENCH=OFF \
    -DOMRIVI_SANITIZE=ON
cmake --build $dir --target fuzz_bucket fuzz_codex_limits fuzz_source_reports fuzz_status_line
for target in fuzz_bucket fuzz_codex_limits fuzz_source_reports fuzz_status_line; do
    mkdir -p fuzz/corpus/$target
    cp -n fuzz/seeds/$target/* fuzz/corpus/$target/ 2>/dev/null || true
    "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=4096 fuzz/corpus/$target
done
