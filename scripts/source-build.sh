#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds a library from Debian's own source package for another platform, into a cache folder
# outside the clone, and prints that folder:
#   scripts/source-build.sh windows libsdl2        SDL2 for 64-bit Windows (SDL2.dll), with the
#                                                  project's mingw-w64 toolchain
#   scripts/source-build.sh windows libpng1.6      libpng for 64-bit Windows (a static library, on
#                                                  Debian's zlib for mingw-w64)
#   scripts/source-build.sh windows libjpeg-turbo  libjpeg-turbo for 64-bit Windows (static)
#   scripts/source-build.sh windows libwebp        libwebp's decoder and demuxer for 64-bit Windows (static)
#   scripts/source-build.sh windows giflib         giflib for 64-bit Windows (static)
#   scripts/source-build.sh web libsdl2            SDL2 for WebAssembly, with Emscripten (static)
#   scripts/source-build.sh web zlib               zlib for WebAssembly (static)
#   scripts/source-build.sh web libpng1.6          libpng for WebAssembly (static, on the zlib above)
#   scripts/source-build.sh web libjpeg-turbo      libjpeg-turbo for WebAssembly (static)
#   scripts/source-build.sh web libwebp            libwebp for WebAssembly (static)
#   scripts/source-build.sh web giflib             giflib for WebAssembly (static)
# The version is that of the machine's own development package where the archive still has its
# source, else the newest source it has. A cached build is used again while the version is the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/source-build.sh windows|web libsdl2|zlib|libpng1.6|libjpeg-turbo|libwebp|giflib"
platform=${1:?$usage}
package=${2:?$usage}
case $package in
    libsdl2)
        dev=libsdl2-dev
        name=sdl2
        windows=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
        web=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF)
        installed=lib/cmake/SDL2/SDL2Config.cmake
        ;;
    zlib)
        # For the web only: the Windows build takes Debian's libz-mingw-w64-dev. Debian's source
        # leaves out files that zlib's CMake build lists, so it is built by its own configure.
        dev=zlib1g-dev
        name=zlib
        licenses=(LICENSE)
        installed=share/licenses/zlib/LICENSE
        ;;
    libpng1.6)
        dev=libpng-dev
        name=libpng
        windows=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF)
        # WebAssembly has none of the vector units that libpng's own optimizations are written for.
        web=("${windows[@]}" -DPNG_HARDWARE_OPTIMIZATIONS=OFF)
        # Its install leaves out its licence, which the packages that ship it need.
        licenses=(LICENSE)
        installed=share/licenses/libpng/LICENSE
        ;;
    libjpeg-turbo)
        dev=libjpeg62-turbo-dev
        name=libjpeg-turbo
        # The SIMD code needs nasm; the plain code decodes to the same bytes.
        windows=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF)
        web=("${windows[@]}")
        licenses=(LICENSE.md README.ijg)
        installed=share/licenses/libjpeg-turbo/LICENSE.md
        ;;
    libwebp)
        dev=libwebp-dev
        name=libwebp
        # The libraries alone: none of its tools, nor the mux library, which the decoder does not need.
        windows=(-DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
                 -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF
                 -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF)
        # The page's program has no threads. Its SIMD code is libwebp's own choice to leave out on the
        # web; the plain code decodes to the same pixels.
        web=("${windows[@]}" -DWEBP_USE_THREAD=OFF -DWEBP_ENABLE_SIMD=OFF)
        licenses=(COPYING PATENTS)
        installed=share/licenses/libwebp/COPYING
        ;;
    giflib)
        # Its Makefile builds for the machine it runs on: the library's sources are compiled here.
        dev=libgif-dev
        name=giflib
        licenses=(COPYING)
        installed=share/licenses/giflib/COPYING
        ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac

# The sources the archive has for the package, newest first, the development package's own ahead.
own=$(dpkg-query -W -f='${source:Version}\n' "$dev" 2>/dev/null | head -n 1)
versions() {
    [ -n "$own" ] && echo "$own"
    apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V
}

cache=${ZORV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorv}
case $platform in
    windows)
        [ "$package" = zlib ] && { echo "$usage" >&2; exit 2; }
        configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" "${windows[@]}")
        compile=(x86_64-w64-mingw32-gcc-posix)
        archive=(x86_64-w64-mingw32-ar)
        suffix=windows-x86_64
        ;;
    web)
        # shellcheck source=scripts/emscripten.sh
        . "$root/scripts/emscripten.sh"
        # libpng finds the zlib built here for the web, not the machine's own.
        [ "$package" = libpng1.6 ] && web+=(-DCMAKE_FIND_ROOT_PATH="$("$root/scripts/source-build.sh" web zlib)")
        # Checks that run a test program (libjpeg-turbo's type sizes) run it under the node that
        # Emscripten's programs need, without fetch, which would take the .wasm's path for a URL.
        configure=(emcmake cmake "${web[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR="$ZORV_NODE;--no-experimental-fetch")
        compile=(emcc)
        archive=(emar)
        suffix=web-$(emcc -dumpversion)
        ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac
# Any build of the package that is cached already, for the version the machine has.
upstream() { echo "$1" | sed 's/^[0-9]*://; s/-[^-]*$//; s/[+.]dfsg$//'; }
if [ -n "$own" ]; then
    prefix=$cache/$name-$(upstream "$own")-$suffix
    if [ -f "$prefix/$installed" ]; then
        echo "$prefix"
        exit 0
    fi
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# apt-get source needs a deb-src entry for the archive the machine already uses.
if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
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
fetched=
for version in $(versions | awk '!seen[$0]++'); do
    if (cd "$work" && apt-get source -q --download-only "$package=$version" >&2); then
        fetched=$version
        break
    fi
    echo "The archive has no source of $package $version; trying an older one" >&2
    rm -f "$work"/*
done
[ -n "$fetched" ] || { echo "no source of $package could be fetched" >&2; exit 1; }
prefix=$cache/$name-$(upstream "$fetched")-$suffix
if [ ! -f "$prefix/$installed" ]; then
    (cd "$work" && dpkg-source -x ./*.dsc source >&2)
    if [ "$package" = zlib ]; then
        (cd "$work/source" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$(nproc)" libz.a &&
            emmake make install) >&2
    elif [ "$package" = giflib ]; then
        # The decoder and the encoder, as Debian's libgif holds them, without the tools' own files.
        (cd "$work/source" &&
            for source in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
                "${compile[@]}" -O2 -c "$source.c" -o "$source.o"
            done &&
            "${archive[@]}" rcs libgif.a ./*.o && mkdir -p "$prefix/include" "$prefix/lib" &&
            cp gif_lib.h "$prefix/include/" && cp libgif.a "$prefix/lib/") >&2
    else
        "${configure[@]}" -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" >&2
        cmake --build "$work/build" >&2
        cmake --install "$work/build" --strip >&2
    fi
    for license in ${licenses[@]+"${licenses[@]}"}; do
        mkdir -p "$(dirname "$prefix/$installed")"
        cp "$work/source/$license" "$(dirname "$prefix/$installed")/"
    done
fi
echo "$prefix"
