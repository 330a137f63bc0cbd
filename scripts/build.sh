#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Configures and builds one flavour of Zorv.
# Usage: scripts/build.sh folder [target...] [cmake options (-D...)...]
# With targets, only they (and what they need) are built; CI adds -DZORV_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
options=()
targets=()
[ "${CI:-}" = true ] && options+=(-DZORV_WERROR=ON)
for argument in "$@"; do
    case $argument in
        -*) options+=("$argument") ;;
        *) targets+=(--target "$argument") ;;
    esac
done
cmake -S . -B "$folder" -G Ninja "${options[@]}" >/dev/null
cmake --build "$folder" "${targets[@]}"
