# SPDX-License-Identifier: Zlib
# Sourced by the scripts that run the Windows build: a wine of its own in the build folder, made
# once. The prefix is made without a display; its server must be gone before programs that open
# windows start one of their own, with an X server's display.
export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || { wineboot -i && wineserver -w; }
