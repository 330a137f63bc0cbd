#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs each fuzz target for a bounded time from its seed corpus, all at once, under a memory
# limit, so that an allocation beyond what an input can fill counts as a finding.
# Usage: fuzz/run.sh build-folder [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
corpus=$build/corpus
/usr/bin/python3 fuzz/make_seeds.py "$corpus/seeds"
targets=(load roundtrip picture)
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$corpus/$target"
    # A progressive JPEG is held whole before its first row: up to 1 GiB of it, which the others
    # never come near.
    limit=128
    [ "$target" = picture ] && limit=1100
    # -close_fd_mask=1: the fatal lines on standard output would drown the fuzzer's report.
    "$build/fuzz/${target}_fuzzer" "$corpus/$target" "$corpus/seeds/$target" \
        -max_total_time="$seconds" -max_len=65536 -malloc_limit_mb="$limit" -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build/$target-" \
        >"$build/$target-fuzz.log" 2>&1 &
    pids+=($!)
done
status=0
for k in "${!targets[@]}"; do
    wait "${pids[$k]}" || status=1
    echo "== ${targets[$k]}_fuzzer"
    cat "$build/${targets[$k]}-fuzz.log"
done
exit $status
