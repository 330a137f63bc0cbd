#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds Zorv for another platform on this Debian machine and runs its unit suites there:
#   scripts/cross.sh arm64     64-bit ARM Linux, run under qemu-user
#   scripts/cross.sh windows   64-bit Windows (mingw-w64), run under wine, plus zorv.exe under Xvfb
#   scripts/cross.sh web       WebAssembly (Emscripten): the page in build-web/, tested in headless
#                            Chromium
# With a second argument "build", only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:?usage: scripts/cross.sh arm64|windows|web [build]}
only_build=${2:-}
options=(-G Ninja -DZORV_BENCH=OFF)
[ "${CI:-}" = true ] && options+=(-DZORV_WERROR=ON)
configure=(cmake)
run=()

case $platform in
    arm64)
        scripts/setup.sh arm64
        options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
        ;;
    windows)
        scripts/setup.sh windows
        # SDL2, libpng and libjpeg-turbo from Debian's sources: SDL2 by its CMake package, the others
        # as roots of their own.
        options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
                  -DCMAKE_PREFIX_PATH="$(scripts/source-build.sh windows libsdl2)"
                  -DCMAKE_FIND_ROOT_PATH="$(scripts/source-build.sh windows libpng1.6);$(scripts/source-build.sh windows libjpeg-turbo)")
        # The suites that open windows get an X server, with SDL's windows video driver and its
        # direct3d renderer.
        run=(xvfb-run -a -s "-screen 0 1024x768x24")
        ;;
    web)
        scripts/setup.sh web
        # SDL2, zlib, libpng and libjpeg-turbo from Debian's sources, as for Windows.
        sdl=$(scripts/source-build.sh web libsdl2)
        roots="$(scripts/source-build.sh web zlib);$(scripts/source-build.sh web libpng1.6)"
        roots+=";$(scripts/source-build.sh web libjpeg-turbo)"
        # The page's tests compare it with the desktop's tga_convert, built here in build/.
        scripts/build.sh build tga_convert
        . scripts/emscripten.sh
        configure=(emcmake cmake)
        options+=(-DCMAKE_BUILD_TYPE=Release -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DCMAKE_FIND_ROOT_PATH="$roots"
                  -DCMAKE_CROSSCOMPILING_EMULATOR="$ZORV_NODE" -DZORV_DESKTOP_TGA_CONVERT="$PWD/build/tools/tga_convert")
        ;;
    *)
        echo "unknown platform '$platform': use arm64, windows or web" >&2
        exit 2
        ;;
esac

folder=build-$platform
"${configure[@]}" -S . -B "$folder" "${options[@]}" >/dev/null
cmake --build "$folder"
[ "$only_build" = build ] && exit 0
[ "$platform" = windows ] && . scripts/wine.sh
"${run[@]}" ctest --test-dir "$folder" --output-on-failure -j "$(nproc)"
