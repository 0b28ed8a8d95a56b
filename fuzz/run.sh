#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
dir=build-fuzz
[ -f $dir/build.ninja ] || cmake -S . -B $dir -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMRIVI_FUZZ=ON -DOMRIVI_TESTS=OFF -DOMRIVI_BENCH=OFF \
    -DOMRIVI_SANITIZE=ON
targets="fuzz_bucket fuzz_codex_limits fuzz_source_reports fuzz_codex_conversation
    fuzz_gemini_output fuzz_account_files fuzz_status_line"
# Inputs as large as hostile replies get (a line of 200 KB nests a hundred thousand levels).
max_len=${OMRIVI_FUZZ_MAX_LEN:-262144}
cmake --build $dir --target $targets
for target in $targets; do
    mkdir -p fuzz/corpus/$target
    cp -n fuzz/seeds/$target/* fuzz/corpus/$target/ 2>/dev/null || true
    "$dir/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 \
        fuzz/corpus/$target
done
