// SPDX-License-Identifier: Zlib
// What the file service needs of the system beyond standard C: paths in UTF-8 at any length, and a
// stream's size and position in 64 bits. Descriptors reached by their names; saves through a
// temporary file and an atomic rename, which keep what the old file carries; standard streams that
// exist. FileSystemPosix.cpp and FileSystemWindows.cpp give the same results.
#pragma once

#include <cstdint>
#include <cstdio>

// Each call that fails leaves errno at the system's reason, for the line that reports it.
namespace filesystem {

// The size of the regular file under stream; -1 for anything else (a pipe, a terminal, a device).
int64_t RegularFileSize(FILE* stream);
// The stream's position; -1 when it has none.
int64_t Position(FILE* stream);
// Moves the stream to position from its start; false where it cannot (a pipe).
bool SeekTo(FILE* stream, int64_t position);

// Opens path for reading with mode: a descriptor that path names (/dev/stdin, /dev/fd/N) is read
// through, from where it stands. Null where it is closed or not open for reading.
FILE* Open(const char* path, const char* mode);

// A file open for writing, from OpenForWriting to Commit or Abandon: written in place, or a
// temporary file in the target's folder that Commit renames over the target.
struct Output;

// Opens path for writing with mode. What the path names decides, never how it is spelled:
// - a descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/<pid>/task/<tid>/fd/N of any of
//   its threads): written through it, in place, from where it stands, as a shell's redirection
//   left it;
// - a device, a FIFO or a socket: written in place;
// - a regular file at the end of its symbolic links, or a name where no file is yet: a temporary
//   file is made in its folder, with the old file's mode, owner, group, ACLs and extended
//   attributes, and Commit renames it over the target.
// Null, with nothing made and nothing changed: where a program could not open path for writing
// (no permission, a loop of links, a folder, a closed descriptor); where no file can be made in
// the target's folder; where the temporary file could not take what the old one carries (another
// user's file, which only its owner's group may write).
// While any output is open, a file-size limit fails a write instead of ending the program. A
// signal that ends the program removes every named temporary file first; so does exit, in the
// process that made them.
FILE* OpenForWriting(const char* path, const char* mode, Output** output);
// Puts what was written in place: a temporary file is synced to the disk, closed and renamed over
// the target (an atomic rename). False where any of that fails; the temporary file is then
// removed and the old one stays as it was. Frees output.
bool Commit(Output* output, FILE* stream);
// Whether output is a temporary file, which Commit renames over its target; false for a file
// written in place, where what was written stays written.
bool Replaces(const Output* output);
// Gives the output up: the stream is closed and a temporary file removed, so that the old one
// stays as it was. Whether the stream closed without a failure. Frees output.
bool Abandon(Output* output, FILE* stream);

// Opens standard input, output and error where they are closed, on the null device and for
// reading alone: no file or connection opened later takes their numbers. A write to them fails as
// it would on a closed descriptor, as do their names (/dev/stdout). On Windows, a console shows
// text in UTF-8.
void KeepStandardStreams();

} // namespace filesystem
