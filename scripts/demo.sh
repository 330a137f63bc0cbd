#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Sets everything up, builds the demo, its sample pictures and tga_convert, which makes pictures of
# the user's own for it (nothing else), and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default zorv samples tga_convert
cd build
exec ./zorv
