// SPDX-License-Identifier: Zlib
// Linked before a program that runs under node with the real file system: Emscripten starts its
// programs with a umask of 0777, which would leave every file they make with no permissions.
// They take the node process's umask instead, before main.
Module.onRuntimeInitialized = () => { _umask(process.umask()); };
