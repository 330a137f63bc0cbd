#!/usr/bin/env bash
# Builds SDL2 from Debian's own source package (the version of libsdl2-dev) for another platform,
# into a cache folder outside the clone, and prints that folder:
#   tools/sdl2-source.sh windows   64-bit Windows, with the project's mingw-w64 toolchain (SDL2.dll)
#   tools/sdl2-source.sh web       WebAssembly, with Emscripten (a static library)
# A cached build is used again while the version is the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
platform=${1:?usage: tools/sdl2-source.sh windows|web}
# The version of the machine's own libsdl2-dev (one line per architecture where there are several).
debian_version=$(dpkg-query -W -f='${source:Version}\n' libsdl2-dev | head -n 1)
version=$(echo "$debian_version" | sed 's/^[0-9]*://; s/-[^-]*$//; s/+dfsg$//')
cache=${ZORV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorv}
case $platform in
    windows)
        prefix=$cache/sdl2-$version-windows-x86_64
        configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
                   -DSDL_SHARED=ON -DSDL_STATIC=OFF)
        ;;
    web)
        # shellcheck source=tools/emscripten.sh
        . "$root/tools/emscripten.sh"
        prefix=$cache/sdl2-$version-web-$(emcc -dumpversion)
        configure=(emcmake cmake -DSDL_SHARED=OFF -DSDL_STATIC=ON)
        ;;
    *)
        echo "tools/sdl2-source.sh: unknown platform '$platform': use windows or web" >&2
        exit 2
        ;;
esac
if [ -f "$prefix/lib/cmake/SDL2/SDL2Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# apt-get source needs a deb-src entry for the archive the machine already uses.
if ! apt-get source --print-uris libsdl2 >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
            "${sudo[@]}" tee /etc/apt/sources.list.d/zorv-deb-src.sources >/dev/null
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            "${sudo[@]}" tee /etc/apt/sources.list.d/zorv-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -q --download-only libsdl2="$debian_version" >&2 &&
    dpkg-source -x ./*.dsc source >&2)
"${configure[@]}" -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TEST=OFF >&2
cmake --build "$work/build" >&2
cmake --install "$work/build" >&2
echo "$prefix"
