// Checked binary files over the standard library's streams. Any failure prints one line naming
// the file and ends the process with status 1, so no caller ever sees a failed call. Reads and
// writes are exact, and typed values are little-endian.
#pragma once

#include <cstdint>
#include <cstdio>

// One byte of a handle's buffer. Not a character type, so a store through it cannot change the
// handle's own pointers: a loop of WriteU8 keeps them in registers.
enum class FileByte : uint8_t
{
};

namespace filesystem {
struct Replacement;
}

struct FileHandle
{
    FILE* stream;
    // The path given to Open, for error lines; from malloc.
    char* path;
    // A file opened for writing over a regular file, or where none is, is written as a new file
    // beside it, which takes its place at Close: a failure part-way leaves the old file as it
    // was. Null for a file read, or written in place.
    filesystem::Replacement* replacement;
    // The handle's own buffer; the stream has none. Reading, the bytes from cursor to end came from
    // the stream and are not yet taken. Writing, those from buffer to cursor wait for the stream,
    // and end is the buffer's end.
    FileByte* buffer;
    FileByte* cursor;
    FileByte* end;
    bool writing;
};

// Where a program starts with standard input, output or error closed, the service opens each on
// the null device before main, for reading alone: no file or connection that the program opens
// takes its number, and a line written to it fails as it would on a closed descriptor.
class CFile
{
  public:
    // Opens path, in UTF-8, with an fopen mode ("rb", "wb"). Writing replaces a regular file (a
    // symbolic link's target) only at Close; devices, FIFOs and the like are written in place. A
    // file that could not be opened for writing in place is refused, and is left as it is.
    FileHandle* Open(const char* path, const char* mode);
    // Closes the stream, puts a written file in its place, and releases the handle.
    void Close(FileHandle* file);
    void Seek(FileHandle* file, int32_t offset, int whence);
    int32_t Tell(FileHandle* file);
    // Reads exactly length bytes; returns length.
    int Read(FileHandle* file, void* buffer, int length);
    // Writes exactly length bytes; returns length.
    int Write(FileHandle* file, const void* data, int length);
    // Moves bytes forward: a seek where the stream can seek, else reads that drop the bytes (a pipe).
    // Skipping 0 bytes does nothing.
    void Skip(FileHandle* file, int32_t bytes);
    // The bytes from the position to the end of a regular file; -1 when the stream cannot tell
    // (a pipe, a terminal).
    int64_t BytesLeft(FileHandle* file);

    // One byte through the handle's buffer: these carry the bulk of the small I/O.
    uint8_t ReadU8(FileHandle* file)
    {
        if (file->cursor == file->end)
            Refill(file);
        return uint8_t(*file->cursor++);
    }
    void WriteU8(FileHandle* file, uint8_t value)
    {
        if (file->cursor == file->end)
            Drain(file);
        *file->cursor++ = FileByte(value);
    }

    int8_t ReadS8(FileHandle* file) { return int8_t(ReadU8(file)); }
    uint16_t ReadU16(FileHandle* file) { return uint16_t(ReadLittleEndian(file, 2)); }
    int16_t ReadS16(FileHandle* file) { return int16_t(ReadU16(file)); }
    uint32_t ReadU32(FileHandle* file) { return uint32_t(ReadLittleEndian(file, 4)); }
    int32_t ReadS32(FileHandle* file) { return int32_t(ReadU32(file)); }
    uint64_t ReadU64(FileHandle* file) { return ReadLittleEndian(file, 8); }
    int64_t ReadS64(FileHandle* file) { return int64_t(ReadU64(file)); }
    float ReadFloat(FileHandle* file);
    double ReadDouble(FileHandle* file);

    void WriteS8(FileHandle* file, int8_t value) { WriteU8(file, uint8_t(value)); }
    void WriteU16(FileHandle* file, uint16_t value) { WriteLittleEndian(file, value, 2); }
    void WriteS16(FileHandle* file, int16_t value) { WriteU16(file, uint16_t(value)); }
    void WriteU32(FileHandle* file, uint32_t value) { WriteLittleEndian(file, value, 4); }
    void WriteS32(FileHandle* file, int32_t value) { WriteU32(file, uint32_t(value)); }
    void WriteU64(FileHandle* file, uint64_t value) { WriteLittleEndian(file, value, 8); }
    void WriteS64(FileHandle* file, int64_t value) { WriteU64(file, uint64_t(value)); }
    void WriteFloat(FileHandle* file, float value);
    void WriteDouble(FileHandle* file, double value);

    // Prints "<path> : <message>" and ends the process: for failures with no handle left to close.
    [[noreturn]] void Error(const char* message, const char* path);
    // Prints "<path> : <message>", closes the file, and ends the process.
    [[noreturn]] void Error(const char* message, FileHandle* file);

  private:
    // Reads what the stream has, up to a buffer's worth, into the empty buffer; none is a failure.
    void Refill(FileHandle* file);
    // Hands the waiting bytes to the stream, and whether it took them all. Dropped either way:
    // they are not tried again.
    bool WriteWaiting(FileHandle* file);
    // WriteWaiting, ending the process if it fails.
    void Drain(FileHandle* file);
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

extern CFile gFile;
