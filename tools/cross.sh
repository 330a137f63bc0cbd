#!/usr/bin/env bash
# Builds Zorv for another platform on this Debian machine and runs its unit suites there:
#   tools/cross.sh arm64     64-bit ARM Linux, run under qemu-user
#   tools/cross.sh windows   64-bit Windows (mingw-w64), run under wine, plus zorv.exe under Xvfb
#   tools/cross.sh web       WebAssembly (Emscripten): the page in build-web/, tested in headless
#                            Chromium
# With a second argument "build", only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:?usage: tools/cross.sh arm64|windows|web [build]}
only_build=${2:-}
jobs=$(nproc)
options=()
[ "${CI:-}" = true ] && options+=(-DZORV_WERROR=ON)

case $platform in
    arm64)
        tools/setup.sh arm64
        cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
            -DZORV_BENCH=OFF "${options[@]}" >/dev/null
        cmake --build build-arm64
        [ "$only_build" = build ] && exit 0
        ctest --test-dir build-arm64 --output-on-failure -j "$jobs"
        ;;
    windows)
        tools/setup.sh windows
        sdl=$(tools/sdl2-source.sh windows)
        cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
            -DCMAKE_PREFIX_PATH="$sdl" -DZORV_BENCH=OFF "${options[@]}" >/dev/null
        cmake --build build-windows
        [ "$only_build" = build ] && exit 0
        # The suites that open windows get an X server, with SDL's windows video driver and its
        # direct3d renderer.
        . tools/wine.sh
        xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build-windows --output-on-failure -j "$jobs"
        ;;
    web)
        tools/setup.sh web
        sdl=$(tools/sdl2-source.sh web)
        . tools/emscripten.sh
        emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDL2_DIR="$sdl/lib/cmake/SDL2" \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$ZORV_NODE" -DZORV_BENCH=OFF "${options[@]}" >/dev/null
        cmake --build build-web
        [ "$only_build" = build ] && exit 0
        ctest --test-dir build-web --output-on-failure -j "$jobs"
        ;;
    *)
        echo "unknown platform '$platform': use arm64, windows or web" >&2
        exit 2
        ;;
esac
