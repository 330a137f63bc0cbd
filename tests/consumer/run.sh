#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs a build of Zorv into a folder of its own and builds against it what others would:
# the consumer project with CMake, the same program with make and pkg-config, and the examples.
# Usage: tests/consumer/run.sh build-folder
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
installed=$PWD/$build/install
rm -rf "$installed" "$build/consumer" "$build/consumer-make" "$build/examples-installed"
cmake --install "$build" --prefix "$installed"

cmake -S tests/consumer -B "$build/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$installed"
cmake --build "$build/consumer"
"$build/consumer/consumer" "$build/consumer/out.tga"

PKG_CONFIG_PATH=$installed/lib/pkgconfig make -f tests/consumer/Makefile OUT="$build/consumer-make"
"$build/consumer-make/consumer" "$build/consumer-make/out.tga"

cmake -S examples -B "$build/examples-installed" -G Ninja -DCMAKE_PREFIX_PATH="$installed"
cmake --build "$build/examples-installed"
