// SPDX-License-Identifier: Zlib
// The file service below its public face: the record behind each FileHandle with its buffer, and
// runs of byte reads and writes that the TGA code inlines into its loops.
#pragma once

#include <zorv/CFile.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace filesystem {
struct Output;
}

// One byte of a record's buffer. Not a character type, so a store through it cannot change the
// record's own pointers: a loop of WriteU8 keeps them in registers.
enum class FileByte : uint8_t
{
};

// A file being written has a buffer of this many bytes. Large enough that the stream sees few
// calls: a file system may do work for each, whatever its size (ext4 journals the file's new
// time), which for a 64 MiB save through 64 KiB cost more than the bytes.
constexpr size_t kWriteBufferBytes = size_t(256) << 10;
// A file being read has one of this many: few calls of the stream, and it stays in cache.
constexpr size_t kReadBufferBytes = size_t(64) << 10;
// The most bytes that Hold, MakeRoom and CFile::Peek answer for at once.
constexpr size_t kMostHeld = 4096;

// What the service keeps of an open file. The handle that the caller holds comes first and the
// record is standard layout, so that a pointer to the one is a pointer to the other.
struct FileRecord
{
    FileHandle handle;
    // Where a file opened for writing goes: in place, or a temporary file that Close renames over
    // its target. Null for a file read.
    filesystem::Output* output;
    // The stream has no buffer: this is the only one. Reading, the bytes from cursor to end were read
    // from the stream and are not yet taken; writing, those from buffer to cursor wait for it, and
    // end is buffer + kWriteBufferBytes.
    FileByte* buffer;
    FileByte* cursor;
    FileByte* end;
    bool writing;
    // A file read from memory has no stream: buffer to end is the caller's memory, held whole.
    bool memory;
    // A file read through a reader of the caller's has no stream either; read is null otherwise.
    ReadCallbacks reader;
    // The first failure of a recoverable call on the file, for TryClose: kNone while there is none.
    ErrorKind failedKind;
    int failedReason;
};
static_assert(std::is_standard_layout<FileRecord>::value, "a FileHandle* must convert to its FileRecord*");

inline FileRecord* RecordOf(FileHandle* file) { return reinterpret_cast<FileRecord*>(file); }

// Hands the bytes that wait to the stream, and whether it took them all. The buffer is empty after,
// either way: what failed is not tried again.
bool Flush(FileRecord* file);
// Moves the bytes held to the buffer's start and reads behind them until wanted (at most
// kMostHeld) are held or the stream has no more; returns how many are held.
size_t Hold(FileRecord* file, size_t wanted);
// Closes a file after a failure: a temporary file is removed, not renamed over its target; a file
// written in place keeps what was written. The handle is freed. The Error of a failure to close,
// "<path> : Error while closing file", or none; never throws.
Error AbandonFile(FileHandle* file);
// The position of a file being read, in 64 bits, for a reader that comes back to it: past
// 2^31 - 1 too, where CFile::Tell fails. Fails as Tell does where the stream has none.
int64_t ReadPosition(FileHandle* file);
// Moves a file being read back to a position that ReadPosition gave; fails as Seek does.
void SeekRead(FileHandle* file, int64_t position);

// Prints "<kind> <path> : <message>" with the file's path (kind and its blank left out where kind
// is empty) and the system's reason, if any (base/Exit.h). Then closes the file as Abandon does
// and ends the program with status 1.
[[noreturn]] void FailClosing(const char* kind, const char* message, FileHandle* file, int reason = 0);
// The same for an Error made already. Within a RecoverableScope (base/Failure.h), both throw the
// Failure instead, and leave the file open.
[[noreturn]] void FailClosing(const Error& error, FileHandle* file);

// A run of byte writes to one file, or of reads from one: the record, and the place in its buffer,
// which a loop keeps in registers. While a run lasts its file is written or read through it alone;
// EndRun gives the place back.
struct FileRun
{
    FileRecord* file;
    // Where the next byte goes in the buffer, or comes from.
    FileByte* cursor;
    // Writing, the bytes left in the buffer from cursor on; reading, the bytes held there that were read
    // from the file and are not yet taken.
    size_t room;
};

inline FileRun StartRun(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    return FileRun{file, file->cursor, size_t(file->end - file->cursor)};
}

inline void EndRun(const FileRun& run) { run.file->cursor = run.cursor; }

// Flush for a run, which has written up to cursor: returns where the buffer starts again, and ends
// the program with "Error while writing file" where the stream does not take the bytes. Takes no
// run, so that a loop keeps the run's places in registers.
FileByte* Flush(FileRecord* file, FileByte* cursor);

inline void Flush(FileRun& run)
{
    run.cursor = Flush(run.file, run.cursor);
    // The whole buffer, as a number the compiler knows: a loop that makes room at one place then
    // knows there is room for what follows it.
    run.room = kWriteBufferBytes;
}

// Makes room for the next bytes (at most kMostHeld), so that the WriteU8 calls that write them need
// no room of their own: a pixel's four bytes cost one test, not four. Writes nothing itself. After
// it the compiler may take as known that the next WriteU8 calls find room.
inline void MakeRoom(FileRun& run, size_t bytes)
{
    if (run.room < bytes)
        Flush(run);
#if defined(__GNUC__) || defined(__clang__)
    if (run.room < bytes)
        __builtin_unreachable();
#elif defined(_MSC_VER)
    __assume(run.room >= bytes);
#endif
}

inline void WriteU8(FileRun& run, uint8_t value)
{
    if (run.room == 0)
        Flush(run);
    --run.room;
    *run.cursor++ = FileByte(value);
}

// Holds the next bytes (at most kMostHeld) in the buffer from run.cursor on, for a decoder that
// parses them where they lie; returns how many are held: bytes or more, or fewer where the file
// ends before. The handle's own reads, after EndRun, then fail with "Error while reading file".
inline size_t Hold(FileRun& run, size_t bytes)
{
    if (run.room < bytes)
    {
        EndRun(run);
        run.room = Hold(run.file, bytes);
        run.cursor = run.file->cursor;
    }
    return run.room;
}

// Takes held bytes, at most what Hold returned: the run's next bytes come after them.
inline void Take(FileRun& run, size_t bytes)
{
    run.cursor += bytes;
    run.room -= bytes;
}
