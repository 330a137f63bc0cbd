#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: formatting, the tests in a normal build and
# again under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run, every
# benchmark once, the unit suites of a 64-bit ARM build under qemu-user, those of a 64-bit
# Windows build under wine with its demo in a real window, and the web page in headless Chromium.
# Long steps write their full output to a log under their build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The counts that ctest printed into a log.
tally() { grep -E "tests passed|tests failed" "$1" | sed 's/^/   /'; }

# step "what it does" log command...: runs the command with its output in the log; on a failure
# shows the log's end and stops.
step() {
    local title=$1 log=$2
    shift 2
    echo "== $title (log: $log)"
    mkdir -p "$(dirname "$log")"
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        echo "   done in $((SECONDS - start)) s"
    else
        local status=$?
        tail -n 200 "$log"
        echo "== Failed with status $status: $title; the whole output is in $log"
        exit "$status"
    fi
}

echo "== Setting up: installing what is missing from Debian's archive"
tools/setup.sh

echo "== Checking the formatting of every C++ source"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

step "Building build/" build/logs/build.log tools/build.sh build
step "Running the tests in build/" build/logs/tests.log ctest --test-dir build --output-on-failure -j "$jobs"
tally build/logs/tests.log

step "Building build-asan/ with the sanitizers" build-asan/logs/build.log \
    tools/build.sh build-asan -DZORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
step "Running the tests under the sanitizers" build-asan/logs/tests.log \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
tally build-asan/logs/tests.log

seconds=${ZORV_FUZZ_SECONDS:-60}
step "Building the fuzz targets in build-fuzz/" build-fuzz/logs/build.log \
    tools/build.sh build-fuzz -DZORV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "Fuzzing each target for $seconds s" build-fuzz/logs/fuzz.log fuzz/run.sh build-fuzz "$seconds"
grep -E "^Done [0-9]+ runs" build-fuzz/logs/fuzz.log | sed 's/^/   /'

step "Running every benchmark once, on small pictures" build/logs/bench.log \
    env ZORV_BENCH_SIDE=512 ZORV_BENCH_DIR=build/bench-files build/bench/zorv_bench --benchmark_min_time=0.01
step "Installing build/ and building a project that uses the installed toolkit" build/logs/consumer.log \
    sh -c 'rm -rf build/install build/consumer &&
        cmake --install build --prefix build/install &&
        cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/install" &&
        cmake --build build/consumer && build/consumer/consumer build/consumer/out.tga'

step "Building for 64-bit ARM and running its unit suites under qemu-user" build-arm64/logs/cross.log \
    tools/cross.sh arm64
tally build-arm64/logs/cross.log
step "Building for 64-bit Windows and running its suites under wine" build-windows/logs/cross.log \
    tools/cross.sh windows
tally build-windows/logs/cross.log
step "Building for the web and testing its page in headless Chromium" build-web/logs/cross.log \
    tools/cross.sh web
tally build-web/logs/cross.log
step "Making the packages into dist/ and running zorv.exe and the page from the unpacked zips" build/logs/package.log \
    tools/package.sh
grep -E "^dist/" build/logs/package.log | sed 's/^/   /'
echo "All tests passed."
