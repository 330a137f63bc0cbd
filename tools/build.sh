#!/usr/bin/env bash
# Configures and builds one flavour of Zorv. Usage: tools/build.sh folder [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
options=()
[ "${CI:-}" = true ] && options+=(-DZORV_WERROR=ON)
cmake -S . -B "$folder" -G Ninja "${options[@]}" "$@" >/dev/null
cmake --build "$folder"
