#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Configures and builds one flavour of Zorv, by its preset in CMakePresets.json.
# Usage: scripts/build.sh [preset] [target...] [cmake options (-D...)...]
# Without a preset, "default", into build/; with targets, only they (and what they need) are built.
# Under CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ $# -gt 0 ] && grep -qF "\"$1\"" <<<"$(cmake --list-presets=configure)"; then
    preset=$1
    shift
fi
[ "${CI:-}" = true ] && export ZORV_WERROR=${ZORV_WERROR:-ON}
options=()
targets=()
for argument in "$@"; do
    case $argument in
        -*) options+=("$argument") ;;
        *) targets+=(--target "$argument") ;;
    esac
done
cmake --preset "$preset" "${options[@]}" >/dev/null
cmake --build --preset "$preset" "${targets[@]}"
