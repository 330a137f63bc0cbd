// SPDX-License-Identifier: Zlib
/// @file
/// Checked binary files. Any failure prints one line naming the file and ends the program with
/// status 1, so no caller ever sees a failed call. Reads and writes are exact, and typed values
/// are little-endian.
///
/// @code
/// #include <zorv/CFile.h>
///
/// FileHandle* file = gFile.Open("numbers.bin", "wb");   // "numbers.bin : Error while opening file"
/// gFile.WriteU32(file, 513);                            // the bytes 01 02 00 00
/// gFile.Close(file);                                    // the file takes its name only now
/// @endcode
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

/// One byte of a handle's buffer. Not a character type, so a store through it cannot change the
/// handle's own pointers: a loop of WriteU8 keeps them in registers.
enum class FileByte : uint8_t
{
};

namespace filesystem {
struct Output;
}

/// One open file of CFile, from Open to Close. Its fields are the service's own; a caller only
/// passes the handle on, and reads path.
struct FileHandle
{
    FILE* stream; ///< The standard library's stream, which the handle owns.
    char* path;   ///< The path given to Open, for error lines; from malloc.
    /// Where a file opened for writing goes: in place, or a new file beside its target, which
    /// takes the target's place at Close. Null for a file read.
    filesystem::Output* output;
    /// The handle's own buffer; the stream has none. Reading, the bytes from cursor to end came
    /// from the stream and are not yet taken; writing, those from buffer to cursor wait for it.
    FileByte* buffer;
    FileByte* cursor; ///< See buffer.
    FileByte* end;    ///< See buffer.
    bool writing;     ///< Whether the file was opened for writing.
};

/// A run of byte writes to one file, or of reads from one (CFile::StartRun): the file, and its
/// place in the buffer.
struct FileRun
{
    FileHandle* file; ///< The handle, written or read through the run alone while it lasts.
    FileByte* cursor; ///< Where the run's next byte goes in the handle's buffer, or comes from.
    /// Writing, the bytes left in the buffer from cursor on; reading, the bytes held there that
    /// came from the file and are not yet taken.
    size_t room;
};

/// The file service: use the one global instance, gFile.
///
/// A failure prints "<path> : <message>" on standard output and ends the program with status 1;
/// the message is one of "Error while opening file", "Error while closing file", "Error while
/// seeking file", "Error while telling file", "Error while reading file" and "Error while
/// writing file". A failure on an open file closes it after the line; a file being written over
/// another is then removed, and the other stays as it was.
///
/// Where a program starts with standard input, output or error closed, the service opens each on
/// the null device before main, for reading alone: no file or connection that the program opens
/// takes its number, and a line written to it fails as it would on a closed descriptor.
class CFile
{
  public:
    /// Opens a file.
    ///
    /// Writing over a regular file (at the end of its symbolic links), or where no file is, makes
    /// a new file beside it, which takes its place only at Close: a failure part-way leaves the old
    /// file as it was, and a signal that ends the program removes the new one. Devices, FIFOs and
    /// pipes are written in place. A file that could not be opened for writing in place
    /// (read-only, someone else's, in a folder where no new file can be made), a folder and a loop
    /// of links are refused with "Error while opening file", and left as they are.
    /// @param path the file, in UTF-8.
    /// @param mode an fopen mode: "rb" to read, "wb" to write.
    /// @return the new handle, which Close releases.
    FileHandle* Open(const char* path, const char* mode);
    /// Writes what waits, closes the file, puts a file written beside its target in its place (its
    /// bytes on the disk first), and releases the handle, which is not used again.
    /// @param file the handle.
    void Close(FileHandle* file);
    /// Moves the position, as fseek does.
    /// @param file the handle.
    /// @param offset the distance in bytes.
    /// @param whence SEEK_SET, SEEK_CUR or SEEK_END.
    void Seek(FileHandle* file, int32_t offset, int whence);
    /// The position, as ftell gives it.
    /// @param file the handle.
    /// @return the bytes before the position; one past 2^31 - 1 fails.
    int32_t Tell(FileHandle* file);
    /// Reads exactly length bytes: fewer is a failure, whether the file ended or an error came.
    /// @param file the handle.
    /// @param buffer receives the bytes.
    /// @param length how many.
    /// @return length.
    int Read(FileHandle* file, void* buffer, int length);
    /// Writes exactly length bytes.
    /// @param file the handle.
    /// @param data the bytes.
    /// @param length how many.
    /// @return length.
    int Write(FileHandle* file, const void* data, int length);
    /// Moves the position forward: a seek where the file can seek, else reads that drop the bytes
    /// (a pipe). Skipping 0 bytes does nothing.
    /// @param file the handle.
    /// @param bytes how many.
    void Skip(FileHandle* file, int32_t bytes);
    /// Copies the next bytes of a file being read without taking them: the next read begins with
    /// them still. For a program that tells a file's kind by its first bytes, from a pipe too.
    /// @param file the handle, opened with "rb".
    /// @param buffer receives the bytes.
    /// @param length how many, at most 4096.
    /// @return how many were copied: length, or fewer where the file ends before.
    int Peek(FileHandle* file, void* buffer, int length);
    /// The bytes from the position to the end of a regular file.
    /// @param file the handle.
    /// @return the bytes left, or -1 when the file cannot tell (a pipe, a terminal).
    int64_t BytesLeft(FileHandle* file);

    /// @name Typed reads and writes
    /// Each reads or writes its value's bytes, little-endian, exactly: a short read is "Error while
    /// reading file", a short write "Error while writing file". The signed and unsigned twins of a
    /// width read and write the same bytes.
    /// @{

    /// Reads one byte. @param file the handle. @return the byte.
    uint8_t ReadU8(FileHandle* file)
    {
        if (file->cursor == file->end)
            Refill(file);
        return uint8_t(*file->cursor++);
    }
    /// Writes one byte. @param file the handle. @param value the byte.
    void WriteU8(FileHandle* file, uint8_t value)
    {
        if (file->cursor == file->end)
            Drain(file);
        *file->cursor++ = FileByte(value);
    }

    /// @name Runs of byte writes
    /// For a loop that writes many bytes one at a time: a run holds the handle's place in its
    /// buffer in local variables, where WriteU8 keeps it, and gives it back at EndRun. While a run
    /// is open its file is written through it alone. Every failure is the handle's, with the
    /// same line as ever: "Error while writing file" where a full buffer cannot be written, or
    /// "Error while closing file" at Close.
    /// @{

    /// Begins a run of writes to a file, or of reads from one.
    /// @param file the handle, opened with "wb" for a run of writes, "rb" for one of reads.
    /// @return the run, to pass to WriteU8, MakeRoom and EndRun, or to Hold, Take and EndRun.
    FileRun StartRun(FileHandle* file) { return FileRun{file, file->cursor, size_t(file->end - file->cursor)}; }
    /// Writes one byte in a run. @param run the run. @param value the byte.
    void WriteU8(FileRun& run, uint8_t value)
    {
        if (run.room == 0)
            Refresh(run);
        --run.room;
        *run.cursor++ = FileByte(value);
    }
    /// Makes room in a run for the next bytes, so that the WriteU8 calls that write them need no
    /// room of their own: a pixel's four bytes cost one test, not four. Writes nothing itself.
    /// @param run the run.
    /// @param bytes how many bytes are about to be written, at most 4096.
    void MakeRoom(FileRun& run, size_t bytes)
    {
        if (run.room < bytes)
            Refresh(run);
            // What the compiler may take as known from here: the next WriteU8 calls find room.
#if defined(__GNUC__) || defined(__clang__)
        if (run.room < bytes)
            __builtin_unreachable();
#elif defined(_MSC_VER)
        __assume(run.room >= bytes);
#endif
    }
    /// Ends a run: the handle takes its place back. @param run the run.
    void EndRun(FileRun& run) { run.file->cursor = run.cursor; }
    /// @}

    /// @name Runs of byte reads
    /// For a decoder that parses a file's bytes where they lie, in the handle's buffer: Hold makes
    /// sure that the next bytes are there, from run.cursor on, the decoder reads them there, and
    /// Take takes those it used. A file that ends, or a read that fails, leaves fewer held; the
    /// handle's own reads, after EndRun, then fail with "Error while reading file" as ever.
    /// @code
    /// FileRun run = gFile.StartRun(file);
    /// while (gFile.Hold(run, 4) >= 4)
    /// {
    ///     const auto* bytes = reinterpret_cast<const uint8_t*>(run.cursor);
    ///     sum += bytes[0] + bytes[3];
    ///     gFile.Take(run, 4);
    /// }
    /// gFile.EndRun(run);
    /// @endcode
    /// @{

    /// Holds the next bytes of the file in the buffer, reading from the stream where fewer wait.
    /// @param run the run.
    /// @param bytes how many are wanted, at most 4096.
    /// @return how many are held from run.cursor on: bytes or more, or fewer where the file ends
    /// before.
    size_t Hold(FileRun& run, size_t bytes)
    {
        if (run.room < bytes)
            Gather(run, bytes);
        return run.room;
    }
    /// Takes held bytes: the run's next bytes come after them.
    /// @param run the run.
    /// @param bytes how many, at most what Hold returned.
    void Take(FileRun& run, size_t bytes)
    {
        run.cursor += bytes;
        run.room -= bytes;
    }
    /// @}

    /// Reads a signed byte. @param file the handle. @return the value.
    int8_t ReadS8(FileHandle* file) { return int8_t(ReadU8(file)); }
    /// Reads 2 bytes, low first. @param file the handle. @return the value.
    uint16_t ReadU16(FileHandle* file) { return uint16_t(ReadLittleEndian(file, 2)); }
    /// Reads 2 bytes, low first. @param file the handle. @return the value.
    int16_t ReadS16(FileHandle* file) { return int16_t(ReadU16(file)); }
    /// Reads 4 bytes, low first. @param file the handle. @return the value.
    uint32_t ReadU32(FileHandle* file) { return uint32_t(ReadLittleEndian(file, 4)); }
    /// Reads 4 bytes, low first. @param file the handle. @return the value.
    int32_t ReadS32(FileHandle* file) { return int32_t(ReadU32(file)); }
    /// Reads 8 bytes, low first. @param file the handle. @return the value.
    uint64_t ReadU64(FileHandle* file) { return ReadLittleEndian(file, 8); }
    /// Reads 8 bytes, low first. @param file the handle. @return the value.
    int64_t ReadS64(FileHandle* file) { return int64_t(ReadU64(file)); }
    /// Reads an IEEE 754 single's 4 bytes. @param file the handle. @return the value.
    float ReadFloat(FileHandle* file);
    /// Reads an IEEE 754 double's 8 bytes. @param file the handle. @return the value.
    double ReadDouble(FileHandle* file);

    /// Writes a signed byte. @param file the handle. @param value the value.
    void WriteS8(FileHandle* file, int8_t value) { WriteU8(file, uint8_t(value)); }
    /// Writes 2 bytes, low first. @param file the handle. @param value the value.
    void WriteU16(FileHandle* file, uint16_t value) { WriteLittleEndian(file, value, 2); }
    /// Writes 2 bytes, low first. @param file the handle. @param value the value.
    void WriteS16(FileHandle* file, int16_t value) { WriteU16(file, uint16_t(value)); }
    /// Writes 4 bytes, low first. @param file the handle. @param value the value.
    void WriteU32(FileHandle* file, uint32_t value) { WriteLittleEndian(file, value, 4); }
    /// Writes 4 bytes, low first. @param file the handle. @param value the value.
    void WriteS32(FileHandle* file, int32_t value) { WriteU32(file, uint32_t(value)); }
    /// Writes 8 bytes, low first. @param file the handle. @param value the value.
    void WriteU64(FileHandle* file, uint64_t value) { WriteLittleEndian(file, value, 8); }
    /// Writes 8 bytes, low first. @param file the handle. @param value the value.
    void WriteS64(FileHandle* file, int64_t value) { WriteU64(file, uint64_t(value)); }
    /// Writes an IEEE 754 single's 4 bytes. @param file the handle. @param value the value.
    void WriteFloat(FileHandle* file, float value);
    /// Writes an IEEE 754 double's 8 bytes. @param file the handle. @param value the value.
    void WriteDouble(FileHandle* file, double value);
    /// @}

    /// Prints "<path> : <message>" and ends the program with status 1: for a failure with no
    /// file left to close.
    /// @param message the message.
    /// @param path the path to name.
    [[noreturn]] void Error(const char* message, const char* path);
    /// Prints "<path> : <message>" with the file's path, closes the file (a file written beside
    /// its target is removed), and ends the program with status 1.
    /// @param message the message.
    /// @param file the handle.
    [[noreturn]] void Error(const char* message, FileHandle* file);

  private:
    // A handle opened for writing has a buffer of this many bytes. Large enough that the stream
    // sees few calls: a file system may do work for each, whatever its size (ext4 journals the
    // file's new time), which for a 64 MiB save through 64 KiB cost more than the bytes.
    static constexpr size_t kWriteBufferBytes = size_t(256) << 10;
    // Reads what the stream has, up to a buffer's worth, into the empty buffer; none is a failure.
    void Refill(FileHandle* file);
    // Hands the waiting bytes to the stream, and whether it took them all. Dropped either way:
    // they are not tried again.
    bool WriteWaiting(FileHandle* file);
    // WriteWaiting, ending the process if it fails.
    void Drain(FileHandle* file);
    // Writes the bytes of a run's full buffer, those before cursor, and returns the buffer's
    // start; ends the process if they cannot be written. Takes no run, so that the run's places
    // stay in registers.
    FileByte* Flush(FileHandle* file, FileByte* cursor);
    void Refresh(FileRun& run)
    {
        run.cursor = Flush(run.file, run.cursor);
        // The whole buffer, as a number the compiler knows: a loop that makes room at one place
        // then knows there is room for what follows it.
        run.room = kWriteBufferBytes;
    }
    // Moves the bytes held to the buffer's start and reads behind them until wanted are held or
    // the stream has no more; returns how many are held.
    size_t HoldAtLeast(FileHandle* file, size_t wanted);
    void Gather(FileRun& run, size_t bytes)
    {
        run.file->cursor = run.cursor;
        run.room = HoldAtLeast(run.file, bytes);
        run.cursor = run.file->cursor;
    }
    // Where the handle stands: the stream's position with the buffer taken into account; -1 when
    // the stream cannot tell.
    int64_t Position(FileHandle* file);
    // Closes a file after a failure: a file written beside its target is removed, not put in place.
    void Discard(FileHandle* file);
    void Release(FileHandle* file);
    // One Read of size bytes, assembled low byte first.
    uint64_t ReadLittleEndian(FileHandle* file, int size);
    // One Write of the low size bytes of value, low byte first.
    void WriteLittleEndian(FileHandle* file, uint64_t value, int size);
};

/// The file service.
extern CFile gFile;
