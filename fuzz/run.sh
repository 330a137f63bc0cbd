#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs each fuzz target for a bounded time from its seed corpus, all at once, under memory limits,
# so that an allocation beyond what an input can fill counts as a finding.
# Usage: fuzz/run.sh build-folder [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
corpus=$build/corpus
/usr/bin/python3 fuzz/make_seeds.py "$corpus/seeds"
# The targets this build has: the picture target needs libpng and libjpeg (and takes libwebp,
# giflib and libheif where the build found them).
targets=()
for target in load roundtrip picture; do
    if [ -x "$build/fuzz/${target}_fuzzer" ]; then
        targets+=("$target")
    else
        echo "== ${target}_fuzzer is not in $build: left out"
    fi
done
# The picture target refuses pictures of more pixels than this ("Wrong size"), so that its limits
# follow from the largest picture it reads: one allocation takes at most 4 bytes a pixel (the
# picture itself; the rows kept before it is made are a mapping of their own, not the heap's), and
# all it holds at once at most 32 (rows, the picture, a progressive JPEG's coefficients, the fitted
# copy), beside the 512 MiB that the sanitizers' quarantine and shadow and the fuzzer's corpus
# take. libFuzzer takes an allocation of its limit itself as one past it: the limit is a MiB more.
# Measured on 2048 x 2048 pictures of every kind: at most the picture's 16 MiB in one allocation,
# and 132 MiB resident for one input (a progressive CMYK JPEG, its coefficients held whole).
# Within them, the target itself holds each picture to the heap its own pixels may take, so that
# a small picture that costs a large one's memory is a finding too.
pixels=$((1 << 22))
export ZORV_FUZZ_PIXELS=$pixels
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$corpus/$target"
    malloc_limit=128
    rss_limit=2048
    if [ "$target" = picture ]; then
        malloc_limit=$(((4 * pixels >> 20) + 1))
        rss_limit=$((512 + (32 * pixels >> 20)))
    fi
    # -close_fd_mask=1: the fatal lines on standard output would drown the fuzzer's report.
    "$build/fuzz/${target}_fuzzer" "$corpus/$target" "$corpus/seeds/$target" \
        -max_total_time="$seconds" -max_len=65536 -malloc_limit_mb="$malloc_limit" -rss_limit_mb="$rss_limit" \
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
