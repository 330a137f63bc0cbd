#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets everything up, builds the demo and its sample pictures (nothing else), and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build zorv samples
cd build
exec ./zorv
