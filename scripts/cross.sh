#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds Zorv for another platform on this Debian machine, by its preset in CMakePresets.json, and
# runs its suites there:
#   scripts/cross.sh arm64     64-bit ARM Linux, run under qemu-user
#   scripts/cross.sh windows   64-bit Windows (mingw-w64), run under wine, plus zorv.exe under Xvfb
#   scripts/cross.sh web       WebAssembly (Emscripten): the page in build-web/, tested in headless
#                              Chromium
# With a second argument "build", only builds. Under CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:?usage: scripts/cross.sh arm64|windows|web [build]}
only_build=${2:-}
[ "${CI:-}" = true ] && export ZORV_WERROR=${ZORV_WERROR:-ON}
configure=(cmake)
run=()

case $platform in
    arm64)
        scripts/setup.sh arm64
        ;;
    windows)
        scripts/setup.sh windows
        # SDL2, libpng, libjpeg-turbo, libwebp and giflib from Debian's sources: SDL2 by its CMake
        # package, the others as roots of their own. libheif is left out (its preset says why).
        ZORV_WINDOWS_PREFIX=$(scripts/source-build.sh windows libsdl2)
        ZORV_WINDOWS_ROOTS="$(scripts/source-build.sh windows libpng1.6);$(scripts/source-build.sh windows libjpeg-turbo)"
        ZORV_WINDOWS_ROOTS+=";$(scripts/source-build.sh windows libwebp);$(scripts/source-build.sh windows giflib)"
        export ZORV_WINDOWS_PREFIX ZORV_WINDOWS_ROOTS
        # The suites that open windows get an X server, with SDL's windows video driver and its
        # direct3d renderer.
        run=(xvfb-run -a -s "-screen 0 1024x768x24")
        ;;
    web)
        scripts/setup.sh web
        # SDL2, zlib, libpng, libjpeg-turbo, libwebp and giflib from Debian's sources, as for Windows.
        ZORV_WEB_SDL2_DIR=$(scripts/source-build.sh web libsdl2)/lib/cmake/SDL2
        ZORV_WEB_ROOTS="$(scripts/source-build.sh web zlib);$(scripts/source-build.sh web libpng1.6)"
        ZORV_WEB_ROOTS+=";$(scripts/source-build.sh web libjpeg-turbo);$(scripts/source-build.sh web libwebp)"
        ZORV_WEB_ROOTS+=";$(scripts/source-build.sh web giflib)"
        export ZORV_WEB_SDL2_DIR ZORV_WEB_ROOTS
        # The page's tests compare it with the desktop's tga_convert, built here in build/.
        scripts/build.sh default tga_convert
        . scripts/emscripten.sh
        # emcmake adds Emscripten's toolchain, and its own node unless one is named.
        configure=(emcmake cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$ZORV_NODE")
        ;;
    *)
        echo "unknown platform '$platform': use arm64, windows or web" >&2
        exit 2
        ;;
esac

"${configure[@]}" --preset "$platform" >/dev/null
cmake --build --preset "$platform"
[ "$only_build" = build ] && exit 0
if [ "$platform" = windows ]; then
    . scripts/wine.sh
    # As wine's server starts, it now and then fails a CreateProcess, which a death test makes
    # for its child (4 parents in 750 that started with the server): a first program starts it.
    # It is gone before the X server, which its desktop uses.
    run+=(sh -c 'wine cmd /c exit 0 </dev/null && "$@"; status=$?; wineserver -w; exit $status' sh)
fi
"${run[@]}" ctest --preset "$platform" -j "$(nproc)"
