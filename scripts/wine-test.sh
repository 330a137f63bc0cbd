#!/bin/sh
# SPDX-License-Identifier: Zlib
# Runs a Windows test program under wine, as CMake's emulator for the Windows build. About one
# launch in a thousand, with many at once, wine fails before the program starts: status 1 and not
# a byte of output, where every test program prints as it starts. Such a launch is tried once more.
# A program that fails ends its output with its status, for those that cannot say why themselves:
# one killed from outside, or a death test that aborts (status 3) while gtest holds its stderr.
set -u
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    wine "$@" >"$out" 2>"$err"
    status=$?
fi
cat "$out"
cat "$err" >&2
[ "$status" -eq 0 ] || echo "wine-test.sh: ${1##*/} ended with status $status" >&2
exit "$status"
