#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs a build of Zorv into a folder of its own and builds against it what others would:
# the consumer project with CMake, the same program with make and pkg-config, and the examples.
# Usage: tests/consumer/run.sh build-folder
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
installed=$PWD/$build/install
rm -rf "$installed" "$build/consumer" "$build/consumer-make" "$build/consumer-make-window" "$build/consumer-make-viewer" "$build/consumer-window" "$build/examples-installed"
cmake --install "$build" --prefix "$installed"

# A program that reads, draws and writes pictures needs no SDL2: not to find the package, not to
# build, not to run.
cmake -S tests/consumer -B "$build/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$installed" \
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON
cmake --build "$build/consumer"
"$build/consumer/consumer" "$build/consumer/out.tga"

# Built without exceptions: the recoverable calls throw nothing.
CXXFLAGS=-fno-exceptions PKG_CONFIG_PATH=$installed/lib/pkgconfig make -f tests/consumer/Makefile \
    OUT="$build/consumer-make"
"$build/consumer-make/consumer" "$build/consumer-make/out.tga"
# A program with a window, through pkg-config's zorv, which brings SDL2.
PKG_CONFIG_PATH=$installed/lib/pkgconfig make -f tests/consumer/Makefile OUT="$build/consumer-make-window" \
    PACKAGE=zorv PROGRAM=examples/shapes.cpp
readelf -d "$build/consumer-make-window/consumer" | grep -q 'NEEDED.*libSDL2'
# The viewer, on the window and the codecs both.
PKG_CONFIG_PATH=$installed/lib/pkgconfig make -f tests/consumer/Makefile OUT="$build/consumer-make-viewer" \
    PACKAGE="zorv zorv-codecs" PROGRAM=examples/viewer.cpp

for program in "$build/consumer/consumer" "$build/consumer-make/consumer" "$build/tools/zorv-samples" \
    "$build/tools/tga_convert"; do
    if readelf -d "$program" | grep -q 'NEEDED.*libSDL2'; then
        echo "$program needs libSDL2, which it never uses" >&2
        exit 1
    fi
done
# Asked for, the window's part needs SDL2 and says so where it is missing.
mkdir -p "$build/consumer-window"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(W LANGUAGES CXX)\nfind_package(Zorv REQUIRED COMPONENTS window)\n' \
    >"$build/consumer-window/CMakeLists.txt"
if cmake -S "$build/consumer-window" -B "$build/consumer-window/build" -DCMAKE_PREFIX_PATH="$installed" \
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON >"$build/consumer-window/log" 2>&1; then
    echo "find_package(Zorv COMPONENTS window) passed without SDL2" >&2
    exit 1
fi

cmake -S examples -B "$build/examples-installed" -G Ninja -DCMAKE_PREFIX_PATH="$installed"
cmake --build "$build/examples-installed"
