// SPDX-License-Identifier: Zlib
// What the file service needs of the system beyond standard C: paths in UTF-8 everywhere, a
// stream's size and position in 64 bits, the replacement of a file by a new one written beside
// it, and standard streams that exist. One form for POSIX systems and one for Windows, with the
// same results.
#pragma once

#include <cstdint>
#include <cstdio>

namespace filesystem {

// The size of the regular file under stream; -1 for anything else (a pipe, a terminal, a device).
int64_t RegularFileSize(FILE* stream);
// The stream's position; -1 when it has none.
int64_t Position(FILE* stream);

// fopen for a path in UTF-8.
FILE* Open(const char* path, const char* mode);

// A new file written beside the one it is to replace, and how to find both.
struct Replacement;

// Opens path for writing with mode. What the path names decides, never how it is spelled:
// - a regular file, at the end of its symbolic links, or a name where no file is yet: a new file
//   is made beside it, which takes its place at Finish; *replacement says where;
// - a device, a FIFO, a socket, or a file that has no name of its own (one that a descriptor's
//   name such as /dev/fd/3 reaches): written in place; *replacement is null.
// Null, with nothing made, where a program could not open path for writing (no permission, a
// loop of links, a folder), and where no new file can be made beside a regular one.
FILE* OpenForWriting(const char* path, const char* mode, Replacement** replacement);
// Puts the new file in the old one's place: its bytes reach the disk, the stream is closed, and
// the new file takes the name in one step. False where any of that fails; the new file is then
// removed and the old one stays as it was. Frees replacement.
bool Finish(Replacement* replacement, FILE* stream);
// Closes the stream and removes the new file: the old one stays as it was. Whether the stream
// closed without a failure. Frees replacement.
bool Abandon(Replacement* replacement, FILE* stream);

// Opens standard input, output and error where they are closed, on the null device and for
// reading alone: no file or connection opened later takes their numbers, and a write to them
// fails as it would on a closed descriptor. On Windows, a console shows text in UTF-8.
void KeepStandardStreams();

} // namespace filesystem
