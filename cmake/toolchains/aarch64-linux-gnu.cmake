# SPDX-License-Identifier: Zlib
# 64-bit ARM Linux with Debian's cross compiler, against the arm64 packages of a multiarch system
# (dpkg --add-architecture arm64; libsdl2-dev:arm64). Programs run under qemu-user, which finds
# the arm64 loader and libraries where multiarch puts them (no -L prefix, under which fork hangs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
