// SPDX-License-Identifier: Zlib
// The parts that the file service's sources share: its lines, and the calls on a record that open,
// move and typed reads and writes all need. CFile.cpp opens and closes files, CFileAccess.cpp moves
// through them, CFileTyped.cpp reads and writes values.
#pragma once

#include "io/FileBuffer.h"
#include <zorv/Error.h>

#include <cstddef>
#include <cstdint>

namespace fileservice {

constexpr char kOpening[] = "Error while opening file";
constexpr char kClosing[] = "Error while closing file";
constexpr char kSeeking[] = "Error while seeking file";
constexpr char kTelling[] = "Error while telling file";
constexpr char kReading[] = "Error while reading file";
constexpr char kWriting[] = "Error while writing file";

// The system's reason for a read of the file that failed: errno, or 0 where the file just ended.
int ReasonOf(FileRecord* file);

// Fails with the line of message for the file, closing it, or throws within a RecoverableScope.
[[noreturn]] void Failed(const char* message, FileHandle* file, int reason);

// Where the record stands: the source's position with the buffer taken into account; -1 where the
// source cannot tell (a pipe, a reader of the caller's).
int64_t Position(FileRecord* file);

// Up to size bytes from the file's source into to, in one call: fewer only where the source has no
// more for now, none at its end or on a failure. Memory is all held already.
size_t Pull(FileRecord* file, void* to, size_t size);

// The Error of a write that failed on the file, kept for TryClose, which then gives the save up
// rather than put in place what was written.
Error Failing(FileHandle* handle, const Error& error);

} // namespace fileservice
