# SPDX-License-Identifier: Zlib
# Sourced by the scripts that build for the web: what Debian's Emscripten needs around it.
# Its JavaScript tools load modules (acorn) from where Debian's node-* packages put them, which a
# node that comes first on PATH does not look in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The node that Debian's Emscripten runs, for the programs built with it; the emulator emcmake
# names by default takes an option that newer nodes refuse.
export ZORV_NODE=/usr/bin/node
