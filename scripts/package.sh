#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes Zorv's packages into dist/ with CPack, and checks each one as its users get it:
#   scripts/package.sh deb       zorv_<version>_amd64.deb and zorv_<version>_arm64.deb, which lintian
#                              passes without an error or a warning; each installed with apt in
#                              minimal Debian roots (12 and 13 for amd64, 12 for arm64) and run
#                              there
#   scripts/package.sh windows   zorv-<version>-windows-x86_64.zip, unpacked into an empty folder and
#                              run under a new wine: zorv.exe shows its samples, tga_convert.exe
#                              converts pictures, and no DLL comes from elsewhere
#   scripts/package.sh web       zorv-<version>-web.zip, unpacked, served, and shown in headless
#                              Chromium
#   scripts/package.sh           all three
# Each installs only what its platform needs and this machine lacks. It is quiet but for a line a
# step; each step's output goes to a log under its build folder. dist/SHA256SUMS lists the
# packages in dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
version=$(sed -n 's/^project(Zorv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(deb windows web)
mkdir -p dist
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

# The packages of earlier runs (another version, say) go first: dist/ holds what this run made, and
# SHA256SUMS lists only that.
for platform in "${platforms[@]}"; do
    case $platform in
        deb) rm -f dist/zorv_*.deb ;;
        windows) rm -f dist/zorv-*-windows-*.zip ;;
        web) rm -f dist/zorv-*-web.zip ;;
    esac
done

for platform in "${platforms[@]}"; do
    case $platform in
        deb)
            step "Installing what the Debian packages need" build/logs/setup-deb.log scripts/setup.sh arm64 deb
            step "Building build/" build/logs/build.log scripts/build.sh default
            step "Building build-arm64/" build-arm64/logs/build.log scripts/cross.sh arm64 build
            for folder in build build-arm64; do
                step "Making the Debian package of $folder/" "$folder/logs/cpack.log" sh -c "cd $folder && cpack"
            done
            step "Checking the Debian packages with lintian" build/logs/lintian.log \
                lintian --fail-on error,warning --tag-display-limit 0 \
                "dist/zorv_${version}_amd64.deb" "dist/zorv_${version}_arm64.deb"
            step "Installing the packages in minimal Debian 12 and 13 and running their programs there" \
                build/logs/debian-roots.log /usr/bin/python3 tests/packages/test_debian_roots.py dist "$version"
            ;;
        windows)
            step "Installing what the Windows zip needs" build-windows/logs/setup.log scripts/setup.sh windows
            step "Building build-windows/" build-windows/logs/build.log scripts/cross.sh windows build
            step "Making the Windows zip" build-windows/logs/cpack.log sh -c "cd build-windows && cpack"
            step "Running the unpacked zip's programs under a new wine" build-windows/logs/unpacked.log \
                /usr/bin/python3 tests/packages/test_windows_zip.py "dist/zorv-${version}-windows-x86_64.zip"
            ;;
        web)
            step "Installing what the web zip needs" build-web/logs/setup.log scripts/setup.sh web
            step "Building build-web/" build-web/logs/build.log scripts/cross.sh web build
            step "Making the web zip" build-web/logs/cpack.log sh -c "cd build-web && cpack"
            /usr/bin/python3 -m zipfile -e "dist/zorv-${version}-web.zip" "$unpacked/web"
            for test in test_web test_web_pictures; do
                step "Showing the page of the unpacked zip in headless Chromium: $test" \
                    "build-web/logs/unpacked-$test.log" \
                    env ZORV_SAMPLES="$PWD/build-web" ZORV_TGA_CONVERT="$PWD/build/tools/tga_convert" \
                    /usr/bin/python3 "tests/e2e/$test.py" "$unpacked/web"
            done
            ;;
        *)
            echo "usage: scripts/package.sh [deb] [windows] [web]" >&2
            exit 2
            ;;
    esac
done

(cd dist && shopt -s nullglob && packages=(*.deb *.zip) && sha256sum -- "${packages[@]}" >SHA256SUMS)
step "Checking what the packages hold" build/logs/packages.log \
    /usr/bin/python3 tests/packages/test_packages.py dist "$version"
sed 's/^[0-9a-f]*  /   dist\//' dist/SHA256SUMS
