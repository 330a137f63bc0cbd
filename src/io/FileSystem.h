// What the file service needs of the system beyond standard C: a stream's size and position in
// 64 bits, and the replacement of a file by a new one written beside it. One form for POSIX
// systems and one for Windows, with the same results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace filesystem {

// The size of the regular file under stream; -1 for anything else (a pipe, a terminal, a device).
int64_t RegularFileSize(FILE* stream);
// The stream's position; -1 when it has none.
int64_t Position(FILE* stream);

// A stream, opened with mode, on a new file beside the regular file that path names (at the end of
// its symbolic links), or beside the place for one, with the permissions the old file has or a
// new one would get. Fills target, the file to replace, and temporary, the new file's path. Null
// where there is nothing to replace (a device, a FIFO, a descriptor's name such as /dev/stdout)
// or no new file can be made there.
FILE* OpenBeside(const char* path, const char* mode, std::string* target, std::string* temporary);
// Whether everything written to stream has reached the disk.
bool SyncToDisk(FILE* stream);
// Puts temporary in target's place, in one step where the system can.
bool Replace(const char* temporary, const char* target);

} // namespace filesystem
