#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the tests in a normal build and again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run, and every benchmark once.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

echo "== Formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== Tests"
tools/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
tools/build.sh build-asan -DZORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Fuzzing"
tools/build.sh build-fuzz -DZORV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fuzz/run.sh build-fuzz "${ZORV_FUZZ_SECONDS:-60}"

echo "== Benchmarks, each once, on small pictures"
ZORV_BENCH_SIDE=512 ZORV_BENCH_DIR=build/bench-files build/bench/zorv_bench --benchmark_min_time=0.01
echo "All tests passed."
