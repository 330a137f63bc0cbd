#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets up and runs Zorv's tests. Each step prints a line as it starts and keeps its full output in
# a log under its build folder; a step that fails shows the end of its log and stops the run.
#
#   scripts/test.sh         the native suites, in about two minutes on two cores: formatting, and the
#                         tests of a normal build (the unit suites, the tools beside Pillow,
#                         ImageMagick and netpbm, the demo and the examples in a private X server,
#                         the install tree, the manual pages and the links)
#   scripts/test.sh --all   everything CI runs: the above with pictures of gigabytes, the same under
#                         AddressSanitizer and UndefinedBehaviorSanitizer, the loads and saves on
#                         many threads under ThreadSanitizer, a minute of fuzzing per
#                         target, every benchmark once, a project built against the installed
#                         toolkit, a build with Clang and SDL2 alone, builds without each optional
#                         library (libwebp, giflib and libheif in one) with their tests and one in a
#                         minimal Debian without SDL2, the
#                         64-bit ARM suites under qemu-user, the Windows suites under wine, the web
#                         page in headless Chromium, the packages where their users install them,
#                         and every command the docs show, run in a fresh clone
#
# ZORV_FUZZ_SECONDS sets the fuzzing time per target (60).
set -euo pipefail
cd "$(dirname "$0")/.."
all=false
case ${1:-} in
    --all) all=true ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--all]" >&2; exit 2 ;;
esac
jobs=$(nproc)
# Under CI (CI=true) warnings are errors in every build, those made here without scripts/build.sh too.
[ "${CI:-}" = true ] && export ZORV_WERROR=${ZORV_WERROR:-ON}
# Tests of pictures of gigabytes are the full suite's: its test presets take them too.
long=
$all && long=-long

. scripts/steps.sh

echo "== Setting up: installing what is missing from Debian's archive"
scripts/setup.sh

echo "== Checking the formatting of every C++ source"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

step "Building build/" build/logs/build.log scripts/build.sh default
step "Running the tests in build/" build/logs/tests.log ctest --preset "default$long" -j "$jobs"
tally build/logs/tests.log

if ! $all; then
    echo "The native suites passed; scripts/test.sh --all runs the rest."
    exit 0
fi

step "Building build-asan/ with the sanitizers" build-asan/logs/build.log scripts/build.sh asan
step "Running the tests under the sanitizers" build-asan/logs/tests.log ctest --preset "asan$long" -j "$jobs"
tally build-asan/logs/tests.log

# The suite of loads and saves on many threads, alone in a build without SDL2.
step "Building build-tsan/ with ThreadSanitizer" build-tsan/logs/build.log scripts/build.sh tsan
step "Running the loads and saves on many threads under ThreadSanitizer" build-tsan/logs/tests.log \
    ctest --preset tsan -j "$jobs"
tally build-tsan/logs/tests.log

seconds=${ZORV_FUZZ_SECONDS:-60}
step "Building the fuzz targets in build-fuzz/" build-fuzz/logs/build.log scripts/build.sh fuzz
step "Fuzzing each target for $seconds s" build-fuzz/logs/fuzz.log fuzz/run.sh build-fuzz "$seconds"
grep -E "^Done [0-9]+ runs" build-fuzz/logs/fuzz.log | sed 's/^/   /'

step "Running every benchmark once, on small pictures" build/logs/bench.log \
    env ZORV_BENCH_SIDE=512 ZORV_BENCH_DIR=build/bench-files build/bench/zorv_bench --benchmark_min_time=0.01
step "Timing a photo to a background beside Pillow and ImageMagick once, on a small photo" \
    build/logs/bench-fit.log env ZORV_BENCH_SIDE=512 ZORV_BENCH_DIR=build/bench-files bench/fit.py build --runs 1
step "Installing build/ and building against it a project with CMake, one with make, and the examples" \
    build/logs/consumer.log tests/consumer/run.sh build

# What a machine with SDL2 alone builds (macOS, Visual Studio): the toolkit, the demo and its
# samples, with the tools' and the tests' libraries out of sight, and with Clang.
step "Building the toolkit and the demo with Clang and without the tools' libraries" build-clang/logs/build.log \
    scripts/build.sh clang-sdl-only

# A machine that lacks one of the optional libraries: the build leaves out what needs it, says so,
# and the tests of what it left out are skipped with that reason. Without SDL2 (a server, a
# container), SDL2 is not even looked for, and the toolkit's image library, the tools and their
# tests build and pass.
# (A step runs it as the condition of an if, where set -e does not hold: each command is chained.)
without() {
    local package=$1 preset=no-${1,,} folder=build-no-${1,,}
    scripts/build.sh "$preset" && ctest --preset "$preset" -j "$jobs" || return
    case $package in
        SDL2)
            test -x "$folder/tools/tga_convert" && test -x "$folder/examples/edit_tga" && test ! -e "$folder/zorv" &&
                ! grep -q '^SDL2_DIR' "$folder/CMakeCache.txt"
            ;;
        Stb)
            # Only the benchmarks' peers need stb.
            test -x "$folder/tools/tga_convert" && test ! -e "$folder/bench/zorv_bench"
            ;;
        WebP-GIF-HEIF)
            # tga_convert reads the other kinds, and names these in its line as not read here.
            # (grep reads the whole output: with -q it would stop early, and ctest end on a broken pipe.)
            test -x "$folder/tools/tga_convert" &&
                ctest --test-dir "$folder" -R '^codecs_kinds$' -V | grep "test_kinds_this_build_was_made_without_say_so.* ok$"
            ;;
        *)
            test ! -e "$folder/tools/tga_convert" &&
                ctest --test-dir "$folder" -R '^tga_convert_tool$' -V | grep -F "Skipped: tga_convert is left out"
            ;;
    esac
}
for package in SDL2 PNG JPEG Stb WebP-GIF-HEIF; do
    step "Building and testing without $package, which leaves out what needs it" "build-no-${package,,}/logs/tests.log" \
        without "$package"
    tally "build-no-${package,,}/logs/tests.log"
done

step "Building and testing in a minimal Debian 12 without SDL2's development files" \
    build-no-sdl2/logs/minimal-root.log sh -c 'scripts/setup.sh deb && /usr/bin/python3 tests/build/test_minimal_root.py .'
step "Building for 64-bit ARM and running its unit suites under qemu-user" build-arm64/logs/cross.log \
    scripts/cross.sh arm64
tally build-arm64/logs/cross.log
step "Building for 64-bit Windows and running its suites under wine" build-windows/logs/cross.log \
    scripts/cross.sh windows
tally build-windows/logs/cross.log
step "Building for the web and testing its page in headless Chromium" build-web/logs/cross.log \
    scripts/cross.sh web
tally build-web/logs/cross.log
step "Making the packages into dist/ and checking each as its users get it" build/logs/package.log \
    scripts/package.sh
grep -E "^   dist/" build/logs/package.log
step "Running every command the docs show, page after page, in a fresh clone" build/logs/docs-commands.log \
    ctest --preset docs-commands
grep -E "blocks ran|not run:" build/logs/docs-commands.log | sed 's/^[0-9]*: /   /'
echo "All tests passed."
