#!/usr/bin/env bash
# Sets everything up, builds Zorv and its sample pictures, and opens the demo window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh build
cd build
exec ./zorv
