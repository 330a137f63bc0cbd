// SPDX-License-Identifier: Zlib
/// @file
/// Checked binary files: reads and writes that are exact, typed values stored little-endian, and
/// a failure that ends the program with one line naming the file, or the Error of a recoverable
/// twin. Files from memory and from a reader of the caller's read as files on disk do.
#pragma once

#include <zorv/Error.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// One open file, from CFile::Open to CFile::Close; pass it on to the service's calls and leave
/// its fields to the service.
struct FileHandle
{
    FILE* stream; ///< The standard library's stream, which the handle owns; null for memory and readers.
    char* path;   ///< A copy of the path given to Open, zero-terminated, from malloc: the name in its error lines.
};

/// A source of bytes of the caller's, for a file that comes from elsewhere (a network, an
/// archive). It is read as a pipe is: once, in order, not seekable.
struct ReadCallbacks
{
    /// Copies up to size bytes into buffer and returns how many: 0 at the end, or on a failure,
    /// which reads as the end. It may give fewer than asked and more later. It must not throw.
    size_t (*read)(void* user, void* buffer, size_t size);
    /// Passed to read unchanged.
    void* user;
};

/// The file service: use the one global instance, gFile.
///
/// No call returns a failure. Each prints "<path> : <message>" on standard output and ends the
/// program with status 1. The message is one of "Error while opening file", "Error while closing
/// file", "Error while seeking file", "Error while telling file", "Error while reading file" and
/// "Error while writing file". Where the system gave a reason, "<path> : <reason>" follows on
/// standard error ("No such file or directory", "Permission denied", "No space left on
/// device"). A failure on an open file closes it after its line; should that close fail too,
/// "<path> : Error while closing file" follows. Control characters in the path are printed
/// escaped, as `\n`, `\t` or `\x1b`, so that the line stays one line.
///
/// Reads and writes are exact: a short read or write is a failure, whether the file ended or the
/// system failed. A file opened for reading is not written, and one opened for writing is not
/// read: either call fails, as stdio's do. Seek and Tell reach positions up to 2^31 - 1; reads and
/// writes go on past them.
///
/// Each fatal call has a recoverable twin, Try...: the same code, which returns the Error of a
/// failure (its line exactly as the fatal call prints it) and leaves the file open. After a failed
/// TryRead the file may be read on or closed; after a failed TryWrite, TryClose gives the save up,
/// so that the old file stays as it was, and returns the write's Error.
///
/// Threads: calls on different handles may run on different threads at once; a handle is used by
/// one thread at a time, and a reader's callbacks run on the thread that reads it. Saves of one
/// file from two threads at once each write a temporary file of their own and rename it over the
/// file: it always holds one save whole, the last renamed. A load meanwhile opens the old file or a
/// new one, whole, on a local file system; on FUSE or a network file system, one at the moment of
/// a rename may fail to open it or read it short. On Windows a file that is open elsewhere is not
/// replaced: its save fails with "Error while closing file" and leaves it as it was. A fatal call
/// that fails ends the program from whichever thread it runs on; where several fail at once, the
/// first prints its lines and the others print nothing. The other threads run on to the end, and
/// a save of theirs under way leaves no temporary file.
///
/// Process-wide effects, while a file is open for writing: SIGXFSZ is ignored where its action is
/// the default, so that a file-size limit fails the write. While a save's temporary file has a
/// name, each signal whose default action ends the program gets a handler: it removes the file,
/// then ends the program as the signal would. Signals that the program handles or ignores are
/// left to it. The first save also installs an atexit hook, which removes such files at exit, and a
/// pthread_atfork hook.
class CFile
{
  public:
    /// Opens a file, "rb" to read it, "wb" to write it.
    ///
    /// Writing over a regular file (at the end of its symbolic links), or where no file is, writes
    /// a temporary file in the same folder. It takes the old file's mode, owner, group, ACLs and
    /// extended attributes, and an atomic rename puts it in the old file's place only at Close. A
    /// failure part-way leaves the old file as it was; a signal or an exit before Close removes the
    /// temporary file. A descriptor's name (/dev/stdout, /dev/fd/N, /proc/thread-self/fd/N and every
    /// other in /proc), devices, FIFOs and pipes are written in place. Refused with "Error while
    /// opening file", and left as they are: a file that could not be opened for writing in place
    /// (read-only, someone else's); one in a folder where no file can be made; one whose owner or
    /// group a temporary file could not keep; a folder; a loop of links.
    /// @param path in UTF-8 on every system.
    /// @param mode "rb" or "wb" ("r" and "w" are the same: every file is binary). Any other mode,
    /// appending or updating, is refused with "Error while opening file".
    /// @return a handle that stays open until Close.
    FileHandle* Open(const char* path, const char* mode);
    /// Opens size bytes at data for reading, as a seekable file of the name given, which its lines
    /// print. The bytes are read where they lie: they stay the caller's, and must outlive the
    /// handle. Fails with "<name> : Error while opening file" where memory runs out.
    FileHandle* OpenMemory(const void* data, size_t size, const char* name);
    /// Opens the bytes that reader gives for reading, as a pipe of the name given, which its lines
    /// print. Fails with "<name> : Error while opening file" where memory runs out.
    FileHandle* OpenReader(const ReadCallbacks& reader, const char* name);
    /// Writes what is buffered, closes the file and, for a temporary file, syncs its data to the
    /// disk and renames it over its target. A failure of any of these is "Error while closing
    /// file", and leaves the target as it was.
    void Close(FileHandle* file);
    /// Moves the position, as fseek does with SEEK_SET, SEEK_CUR or SEEK_END.
    void Seek(FileHandle* file, int32_t offset, int whence);
    /// The position, as ftell gives it; one past 2^31 - 1 fails with "Error while telling file".
    int32_t Tell(FileHandle* file);
    /// Reads exactly length bytes into buffer; a negative length fails as a short read does.
    /// @return length.
    int Read(FileHandle* file, void* buffer, int length);
    /// Writes exactly length bytes of data; a negative length fails as a short write does.
    /// @return length.
    int Write(FileHandle* file, const void* data, int length);
    /// Moves the position bytes forward: a seek where the file is seekable, else reads that drop
    /// the bytes (a pipe). A negative count fails with "Error while seeking file"; a file being read
    /// that ends before, with "Error while reading file", as a short read does.
    void Skip(FileHandle* file, int32_t bytes);
    /// Copies the next bytes of a file being read without consuming them, from a pipe too: the next
    /// read begins with them still. For a program that tells a file's kind by its first bytes.
    /// @param length at most 4096.
    /// @return how many were copied: length, or fewer where the file ends before.
    int Peek(FileHandle* file, void* buffer, int length);
    /// The bytes from the position to the end of a regular file.
    /// @return -1 where the file cannot tell (a pipe, a terminal).
    int64_t BytesLeft(FileHandle* file);

    /// @name Recoverable twins
    /// Each does what its fatal twin does and returns the Error of a failure, or none, where the
    /// twin would end the program. Nothing is printed; an open file stays open.
    /// @{

    /// Open: *file is the handle, or null after a failure.
    ::Error TryOpen(const char* path, const char* mode, FileHandle** file);
    /// OpenMemory: *file is the handle, or null after a failure.
    ::Error TryOpenMemory(const void* data, size_t size, const char* name, FileHandle** file);
    /// OpenReader: *file is the handle, or null after a failure.
    ::Error TryOpenReader(const ReadCallbacks& reader, const char* name, FileHandle** file);
    /// Close: the handle is freed whether or not it fails. Where a TryWrite failed on the file,
    /// the save is given up (its temporary file removed, the old file as it was) and the write's
    /// Error returned.
    ::Error TryClose(FileHandle* file);
    ::Error TryRead(FileHandle* file, void* buffer, int length);      ///< Read.
    ::Error TryWrite(FileHandle* file, const void* data, int length); ///< Write.
    ::Error TrySeek(FileHandle* file, int32_t offset, int whence);    ///< Seek.
    ::Error TryTell(FileHandle* file, int32_t* position);             ///< Tell, into *position.
    ::Error TrySkip(FileHandle* file, int32_t bytes);                 ///< Skip.
    /// @}

    /// @name Typed reads and writes
    /// Each reads or writes its value's bytes, little-endian, exactly; floating-point values as
    /// their IEEE 754 bit patterns. The signed and unsigned twins of a width read and write the
    /// same bytes.
    /// @{
    uint8_t ReadU8(FileHandle* file);    ///< 1 byte.
    int8_t ReadS8(FileHandle* file);     ///< 1 byte.
    uint16_t ReadU16(FileHandle* file);  ///< 2 bytes, low first.
    int16_t ReadS16(FileHandle* file);   ///< 2 bytes, low first.
    uint32_t ReadU32(FileHandle* file);  ///< 4 bytes, low first.
    int32_t ReadS32(FileHandle* file);   ///< 4 bytes, low first.
    uint64_t ReadU64(FileHandle* file);  ///< 8 bytes, low first.
    int64_t ReadS64(FileHandle* file);   ///< 8 bytes, low first.
    float ReadFloat(FileHandle* file);   ///< 4 bytes.
    double ReadDouble(FileHandle* file); ///< 8 bytes.

    void WriteU8(FileHandle* file, uint8_t value);    ///< 1 byte.
    void WriteS8(FileHandle* file, int8_t value);     ///< 1 byte.
    void WriteU16(FileHandle* file, uint16_t value);  ///< 2 bytes, low first.
    void WriteS16(FileHandle* file, int16_t value);   ///< 2 bytes, low first.
    void WriteU32(FileHandle* file, uint32_t value);  ///< 4 bytes, low first.
    void WriteS32(FileHandle* file, int32_t value);   ///< 4 bytes, low first.
    void WriteU64(FileHandle* file, uint64_t value);  ///< 8 bytes, low first.
    void WriteS64(FileHandle* file, int64_t value);   ///< 8 bytes, low first.
    void WriteFloat(FileHandle* file, float value);   ///< 4 bytes.
    void WriteDouble(FileHandle* file, double value); ///< 8 bytes.
    /// @}

    /// Prints "<path> : <message>" and ends the program with status 1, for a failure with no file
    /// left open.
    [[noreturn]] void Error(const char* message, const char* path);
    /// Prints "<path> : <message>" with the file's path, closes the file (a temporary file is
    /// removed, and its target stays as it was), and ends the program with status 1.
    [[noreturn]] void Error(const char* message, FileHandle* file);
};

/// The file service.
extern CFile gFile;
