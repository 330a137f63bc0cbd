#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes Zorv's packages with CPack, in packages/ of each build folder, copies them into dist/, and
# checks them:
#   scripts/package.sh deb         zorv_<version>_amd64.deb, the host's, which lintian passes without
#                                  an error or a warning: a minute or two
#   scripts/package.sh deb-arm64   zorv_<version>_arm64.deb, cross-built and checked the same way
#   scripts/package.sh deb-roots   the Debian packages in dist/, each installed with apt in minimal
#                                  Debian roots (12 and 13 for amd64, 12 for arm64) and run there
#   scripts/package.sh windows     zorv-<version>-windows-x86_64.zip, unpacked into a folder of its own and
#                                  run under a new wine: zorv.exe shows its samples, tga_convert.exe
#                                  converts pictures, and no DLL comes from elsewhere
#   scripts/package.sh web         zorv-<version>-web.zip, unpacked, served, and shown in headless
#                                  Chromium
#   scripts/package.sh             all of them, as the full test run does
# Each installs only what its platform needs and this machine lacks. It is quiet but for a line a
# step; each step's output goes to a log under its build folder. dist/ holds the packages alone,
# and dist/SHA256SUMS lists them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh
version=$(sed -n 's/^project(Zorv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(deb deb-arm64 deb-roots windows web)
mkdir -p dist
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

# The packages of earlier runs (another version, say) go first: dist/ holds what this run made, and
# SHA256SUMS lists only that.
rm -rf dist/_CPack_Packages
for platform in "${platforms[@]}"; do
    case $platform in
        deb) rm -f dist/zorv_*_amd64.deb ;;
        deb-arm64) rm -f dist/zorv_*_arm64.deb ;;
        windows) rm -f dist/zorv-*-windows-*.zip ;;
        web) rm -f dist/zorv-*-web.zip ;;
    esac
done

# package folder name: CPack's package of the build folder, made afresh and copied into dist/.
package() {
    local folder=$1 name=$2
    rm -rf "$folder/packages"
    step "Making $name" "$folder/logs/cpack.log" sh -c "cd $folder && cpack"
    cp "$folder/packages/$name" dist/
}

for platform in "${platforms[@]}"; do
    case $platform in
        deb)
            step "Installing what the Debian package needs" build/logs/setup-deb.log scripts/setup.sh deb
            step "Building build/" build/logs/build.log scripts/build.sh default
            package build "zorv_${version}_amd64.deb"
            step "Checking the amd64 package with lintian" build/logs/lintian.log \
                lintian --fail-on error,warning --tag-display-limit 0 "dist/zorv_${version}_amd64.deb"
            ;;
        deb-arm64)
            step "Installing what the arm64 package needs" build-arm64/logs/setup-deb.log scripts/setup.sh arm64 deb
            step "Building build-arm64/" build-arm64/logs/build.log scripts/cross.sh arm64 build
            package build-arm64 "zorv_${version}_arm64.deb"
            step "Checking the arm64 package with lintian" build-arm64/logs/lintian.log \
                lintian --fail-on error,warning --tag-display-limit 0 "dist/zorv_${version}_arm64.deb"
            ;;
        deb-roots)
            roots=()
            [ -e "dist/zorv_${version}_amd64.deb" ] && roots+=(bookworm-amd64 trixie-amd64)
            [ -e "dist/zorv_${version}_arm64.deb" ] && roots+=(bookworm-arm64)
            if [ ${#roots[@]} -eq 0 ]; then
                echo "scripts/package.sh deb-roots: no Debian package in dist/; make one with deb or deb-arm64" >&2
                exit 2
            fi
            step "Installing what the minimal Debian roots need" build/logs/setup-roots.log scripts/setup.sh deb
            step "Installing the packages in minimal Debian roots and running their programs there: ${roots[*]}" \
                build/logs/debian-roots.log /usr/bin/python3 tests/packages/test_debian_roots.py dist "$version" \
                "${roots[@]}"
            ;;
        windows)
            step "Installing what the Windows zip needs" build-windows/logs/setup.log scripts/setup.sh windows
            step "Building build-windows/" build-windows/logs/build.log scripts/cross.sh windows build
            package build-windows "zorv-${version}-windows-x86_64.zip"
            step "Running the unpacked zip's programs under a new wine" build-windows/logs/unpacked.log \
                /usr/bin/python3 tests/packages/test_windows_zip.py "dist/zorv-${version}-windows-x86_64.zip"
            ;;
        web)
            step "Installing what the web zip needs" build-web/logs/setup.log scripts/setup.sh web
            step "Building build-web/" build-web/logs/build.log scripts/cross.sh web build
            package build-web "zorv-${version}-web.zip"
            /usr/bin/python3 -m zipfile -e "dist/zorv-${version}-web.zip" "$unpacked"
            for test in test_web test_web_pictures; do
                step "Showing the page of the unpacked zip in headless Chromium: $test" \
                    "build-web/logs/unpacked-$test.log" \
                    env ZORV_SAMPLES="$PWD/build-web" ZORV_TGA_CONVERT="$PWD/build/tools/tga_convert" \
                    /usr/bin/python3 "tests/e2e/$test.py" "$unpacked/zorv-${version}-web"
            done
            ;;
        *)
            echo "usage: scripts/package.sh [deb] [deb-arm64] [deb-roots] [windows] [web]" >&2
            exit 2
            ;;
    esac
done

(cd dist && shopt -s nullglob && packages=(*.deb *.zip) && sha256sum -- "${packages[@]}" >SHA256SUMS)
step "Checking what the packages hold" build/logs/packages.log \
    /usr/bin/python3 tests/packages/test_packages.py dist "$version"
sed 's/^[0-9a-f]*  /   dist\//' dist/SHA256SUMS
