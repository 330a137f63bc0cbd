#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes Zorv's packages into dist/ with CPack: zorv_<version>_amd64.deb and zorv_<version>_arm64.deb
# (zorv, the tools and the sample pictures, depending on Debian's libsdl2) and
# zorv-<version>-windows-x86_64.zip (zorv.exe, SDL2.dll, the tools, the samples and the README in
# one folder), and zorv-<version>-web.zip (the web page: index.html, zorv.js, zorv.wasm and
# zorv.data). Then unpacks each zip into an empty folder and checks there that zorv.exe shows the
# samples under wine in a private X server, and that the page, served from that folder, shows them
# in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh arm64 windows web
tools/build.sh build
tools/cross.sh arm64 build
tools/cross.sh windows build
tools/cross.sh web build
mkdir -p dist
for folder in build build-arm64 build-windows build-web; do
    (cd "$folder" && cpack >/dev/null)
done
version=$(sed -n 's/^project(Zorv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for package in "zorv_${version}_amd64.deb" "zorv_${version}_arm64.deb" "zorv-${version}-windows-x86_64.zip" \
    "zorv-${version}-web.zip"; do
    [ -f "dist/$package" ] || { echo "dist/$package was not made" >&2; exit 1; }
    echo "dist/$package"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
/usr/bin/python3 -m zipfile -e "dist/zorv-${version}-web.zip" "$unpacked/web"
ZORV_SAMPLES=$PWD/build-web /usr/bin/python3 tests/e2e/test_web.py "$unpacked/web"

/usr/bin/python3 -m zipfile -e "dist/zorv-${version}-windows-x86_64.zip" "$unpacked"
. tools/wine.sh
ZORV_UNPACKED=1 /usr/bin/python3 tests/e2e/test_wine.py "$unpacked/zorv.exe" Wine.test_unpacked_zip_shows_its_samples
