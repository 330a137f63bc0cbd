#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs from Debian's archive whatever Zorv's build, demo and tests need and this machine lacks.
# Usage: scripts/setup.sh [arm64] [windows] [web] [deb]   the packages for those builds, and for the
# Debian packages' checks, as well
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format  # compilers, sanitizers, libFuzzer
    libsdl2-dev libegl1 libegl-mesa0 libgl1-mesa-dri             # SDL2, and a renderer offscreen
    libpng-dev libjpeg-dev                                       # tga_convert's PNG and JPEG
    libwebp-dev libgif-dev libheif-dev libheif-examples          # its WebP, GIF, HEIC and AVIF; heif-convert
    libjpeg-turbo-progs                                          # cjpeg, for JPEG files of the tests
    doxygen                                                      # the API reference
    libgtest-dev libgmock-dev libbenchmark-dev libstb-dev        # tests and benchmarks
    xvfb xauth xdotool imagemagick netpbm time                   # a real X server, image tools, GNU time
    man-db                                                       # the manual pages' check
    bindfs                                                       # a file system without unnamed files
    acl attr                                                     # ACLs and extended attributes, set and read
    python3 python3-pil python3-numpy python3-xlib               # Debian's Python for the scripts
)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
for platform in "$@"; do
    case $platform in
        arm64)
            # The arm64 libraries come from the same archive, beside the machine's own.
            if ! dpkg --print-foreign-architectures | grep -qx arm64; then
                "${sudo[@]}" dpkg --add-architecture arm64
            fi
            packages+=(g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libegl1:arm64 libegl-mesa0:arm64
                       libgl1-mesa-dri:arm64 libwebp-dev:arm64 libgif-dev:arm64 libheif-dev:arm64)
            ;;
        windows)
            packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine dpkg-dev libz-mingw-w64-dev)
            ;;
        web)
            # Emscripten, SDL2's source for it, and a browser for the page's tests.
            packages+=(emscripten dpkg-dev chromium)
            ;;
        deb)
            # The Debian packages' checker, and minimal Debian roots to install them in, arm64's
            # run by the emulator that binfmt_misc starts.
            packages+=(lintian mmdebstrap arch-test qemu-user-static)
            ;;
        *)
            echo "scripts/setup.sh: unknown platform '$platform'" >&2
            exit 2
            ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# On a machine's first boot another apt-get may hold the locks for a while: wait for them, up to
# 15 minutes. The install waits by itself; the update does not, so it is tried again.
wait=(-o DPkg::Lock::Timeout=900)
deadline=$((SECONDS + 900))
while ! output=$("${sudo[@]}" apt-get "${wait[@]}" update -q 2>&1 </dev/null); do
    if ! grep -q "Could not get lock" <<<"$output" || [ "$SECONDS" -ge "$deadline" ]; then
        echo "$output"
        exit 1
    fi
    echo "Waiting for another apt-get to let go of its lock..."
    sleep 5
done
"${sudo[@]}" apt-get "${wait[@]}" install -y -q "${missing[@]}" </dev/null
