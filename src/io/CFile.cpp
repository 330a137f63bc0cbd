// SPDX-License-Identifier: Zlib
// Checked binary files: every operation tested, and a fatal line on failure. The record behind
// the handle keeps the one buffer; the stream beneath it has none.
#include <zorv/CFile.h>

#include "base/ByteOrder.h"
#include "base/Exit.h"
#include "io/FileBuffer.h"
#include "io/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

CFile gFile;

namespace {

const char kOpening[] = "Error while opening file";
const char kClosing[] = "Error while closing file";
const char kSeeking[] = "Error while seeking file";
const char kTelling[] = "Error while telling file";
const char kReading[] = "Error while reading file";
const char kWriting[] = "Error while writing file";

// The system's reason for a stream call that failed: errno, or 0 where the file just ended.
int ReasonOf(FILE* stream) { return std::ferror(stream) ? errno : 0; }

[[noreturn]] void Failed(const char* message, FileHandle* file, int reason) { FailClosing("", message, file, reason); }

char* CopyOf(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void Free(FileRecord* file)
{
    delete[] file->buffer;
    std::free(file->handle.path);
    delete file;
}

// Where the record stands: the stream's position with the buffer taken into account; -1 when the
// stream cannot tell.
int64_t Position(FileRecord* file)
{
    const int64_t stream = filesystem::Position(file->handle.stream);
    if (stream < 0)
        return -1;
    return file->writing ? stream + (file->cursor - file->buffer) : stream - (file->end - file->cursor);
}

// One Read of size bytes, the lowest first.
uint64_t ReadLittleEndian(FileHandle* file, int size)
{
    uint8_t bytes[8];
    gFile.Read(file, bytes, size);
    return ReadLittle(bytes, size);
}

// One Write of the low size bytes of value, the lowest first.
void WriteLittleEndian(FileHandle* file, uint64_t value, int size)
{
    uint8_t bytes[8];
    WriteLittle(bytes, value, size);
    gFile.Write(file, bytes, size);
}

} // namespace

FileHandle* CFile::Open(const char* path, const char* mode)
{
    // The buffer serves one way, and a save replaces the whole file: appending or updating through
    // it would lose the old bytes or the new ones.
    const bool writing = std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0;
    if (!writing && std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0)
        Fail("", path, kOpening, EINVAL);
    filesystem::Output* output = nullptr;
    FILE* stream = writing ? filesystem::OpenForWriting(path, "wb", &output) : filesystem::Open(path, "rb");
    if (stream == nullptr)
        Fail("", path, kOpening, errno);
    FileRecord* file = new (std::nothrow) FileRecord{{stream, nullptr}, output, nullptr, nullptr, nullptr, writing};
    if (file != nullptr)
    {
        file->handle.path = CopyOf(path);
        file->buffer = new (std::nothrow) FileByte[writing ? kWriteBufferBytes : kReadBufferBytes];
    }
    // Any allocation that failed: a temporary file goes too.
    if (file == nullptr || file->handle.path == nullptr || file->buffer == nullptr)
    {
        if (output != nullptr)
            filesystem::Abandon(output, stream);
        else
            std::fclose(stream);
        if (file != nullptr)
            Free(file);
        Fail("", path, kOpening, ENOMEM);
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    file->cursor = file->buffer;
    file->end = writing ? file->buffer + kWriteBufferBytes : file->buffer;
    return &file->handle;
}

void CFile::Close(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    // What waits in the buffer is written now: a failure here is the close's, as a stream's own
    // buffer would fail at fclose.
    const bool written = !file->writing || Flush(file);
    int reason = written ? 0 : errno;
    bool closed;
    if (file->output == nullptr)
        closed = std::fclose(handle->stream) != EOF;
    else if (written)
        closed = filesystem::Commit(file->output, handle->stream);
    else
        closed = (filesystem::Abandon(file->output, handle->stream), false);
    file->output = nullptr;
    if (!closed)
        Fail("", handle->path, kClosing, reason != 0 ? reason : errno);
    Free(file);
}

void Abandon(FileRecord* file)
{
    if (file->output == nullptr || !filesystem::Replaces(file->output))
        return gFile.Close(&file->handle);
    const bool closed = filesystem::Abandon(file->output, file->handle.stream);
    file->output = nullptr;
    if (!closed)
        Fail("", file->handle.path, kClosing, errno);
    Free(file);
}

int64_t ReadPosition(FileHandle* handle)
{
    const int64_t position = Position(RecordOf(handle));
    if (position < 0)
        Failed(kTelling, handle, errno);
    return position;
}

void SeekRead(FileHandle* handle, int64_t position)
{
    FileRecord* file = RecordOf(handle);
    file->cursor = file->end = file->buffer;
    if (!filesystem::SeekTo(handle->stream, position))
        Failed(kSeeking, handle, errno);
}

bool Flush(FileRecord* file)
{
    const size_t waiting = size_t(file->cursor - file->buffer);
    file->cursor = file->buffer;
    return waiting == 0 || std::fwrite(file->buffer, 1, waiting, file->handle.stream) == waiting;
}

FileByte* Flush(FileRecord* file, FileByte* cursor)
{
    file->cursor = cursor;
    if (!Flush(file))
        Failed(kWriting, &file->handle, errno);
    return file->cursor;
}

size_t Hold(FileRecord* file, size_t wanted)
{
    size_t held = size_t(file->end - file->cursor);
    if (held >= wanted)
        return held;
    std::memmove(file->buffer, file->cursor, held);
    file->cursor = file->buffer;
    for (size_t count = 1; held < wanted && count > 0; held += count)
        count = std::fread(file->buffer + held, 1, kReadBufferBytes - held, file->handle.stream);
    file->end = file->buffer + held;
    return held;
}

void CFile::Seek(FileHandle* handle, int32_t offset, int whence)
{
    FileRecord* file = RecordOf(handle);
    int64_t distance = offset;
    if (file->writing)
    {
        if (!Flush(file))
            Failed(kWriting, handle, errno);
    }
    else
    {
        // The stream stands past the bytes still in the buffer.
        if (whence == SEEK_CUR)
            distance -= file->end - file->cursor;
        file->cursor = file->end = file->buffer;
    }
    if (distance < LONG_MIN || distance > LONG_MAX)
        Failed(kSeeking, handle, EOVERFLOW);
    if (std::fseek(handle->stream, long(distance), whence) != 0)
        Failed(kSeeking, handle, errno);
}

int32_t CFile::Tell(FileHandle* handle)
{
    const int64_t position = Position(RecordOf(handle));
    if (position < 0)
        Failed(kTelling, handle, errno);
    // A position the 32-bit result cannot hold fails like one the stream cannot tell.
    if (position > INT32_MAX)
        Failed(kTelling, handle, EOVERFLOW);
    return int32_t(position);
}

int CFile::Read(FileHandle* handle, void* buffer, int length)
{
    FileRecord* file = RecordOf(handle);
    // As stdio refuses a read of a stream opened for writing.
    if (file->writing)
        Failed(kReading, handle, EBADF);
    // A negative length would be a size past any buffer: no read gives it.
    if (length < 0)
        Failed(kReading, handle, EINVAL);
    uint8_t* to = static_cast<uint8_t*>(buffer);
    size_t wanted = size_t(length);
    while (wanted > 0)
    {
        size_t held = size_t(file->end - file->cursor);
        if (held == 0 && wanted >= kReadBufferBytes)
        {
            // Large reads go straight to their place.
            if (std::fread(to, 1, wanted, handle->stream) != wanted)
                Failed(kReading, handle, ReasonOf(handle->stream));
            break;
        }
        if (held == 0 && (held = Hold(file, 1)) == 0)
            Failed(kReading, handle, ReasonOf(handle->stream));
        const size_t taken = std::min(wanted, held);
        std::memcpy(to, file->cursor, taken);
        file->cursor += taken;
        to += taken;
        wanted -= taken;
    }
    return length;
}

int CFile::Write(FileHandle* handle, const void* data, int length)
{
    FileRecord* file = RecordOf(handle);
    // As stdio refuses a write to a stream opened for reading.
    if (!file->writing)
        Failed(kWriting, handle, EBADF);
    if (length < 0)
        Failed(kWriting, handle, EINVAL);
    const size_t size = size_t(length);
    if (size > size_t(file->end - file->cursor))
    {
        if (!Flush(file))
            Failed(kWriting, handle, errno);
        if (size >= kWriteBufferBytes)
        {
            if (std::fwrite(data, 1, size, handle->stream) != size)
                Failed(kWriting, handle, errno);
            return length;
        }
    }
    if (size > 0)
        std::memcpy(file->cursor, data, size);
    file->cursor += size;
    return length;
}

int CFile::Peek(FileHandle* handle, void* buffer, int length)
{
    FileRecord* file = RecordOf(handle);
    if (file->writing)
        Failed(kReading, handle, EBADF);
    const size_t wanted = std::min<size_t>(size_t(std::max(length, 0)), kMostHeld);
    const size_t copied = std::min(Hold(file, wanted), wanted);
    std::memcpy(buffer, file->cursor, copied);
    return int(copied);
}

void CFile::Skip(FileHandle* file, int32_t bytes)
{
    // Forward only: on a pipe no read could go back.
    if (bytes < 0)
        Failed(kSeeking, file, EINVAL);
    if (bytes == 0)
        return;
    if (BytesLeft(file) >= 0)
    {
        Seek(file, bytes, SEEK_CUR);
        return;
    }
    unsigned char dropped[4096];
    for (int32_t left = bytes; left > 0; left -= int32_t(sizeof dropped))
        Read(file, dropped, int(std::min<int32_t>(left, int32_t(sizeof dropped))));
}

int64_t CFile::BytesLeft(FileHandle* handle)
{
    const int64_t size = filesystem::RegularFileSize(handle->stream);
    const int64_t position = Position(RecordOf(handle));
    return size < 0 || position < 0 || position > size ? -1 : size - position;
}

uint8_t CFile::ReadU8(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    // Writing, the bytes between cursor and end are room, not bytes read.
    if (file->writing)
        Failed(kReading, handle, EBADF);
    if (file->cursor == file->end && Hold(file, 1) == 0)
        Failed(kReading, handle, ReasonOf(handle->stream));
    return uint8_t(*file->cursor++);
}

void CFile::WriteU8(FileHandle* handle, uint8_t value)
{
    FileRecord* file = RecordOf(handle);
    if (!file->writing)
        Failed(kWriting, handle, EBADF);
    if (file->cursor == file->end && !Flush(file))
        Failed(kWriting, handle, errno);
    *file->cursor++ = FileByte(value);
}

int8_t CFile::ReadS8(FileHandle* file) { return int8_t(ReadU8(file)); }
uint16_t CFile::ReadU16(FileHandle* file) { return uint16_t(ReadLittleEndian(file, 2)); }
int16_t CFile::ReadS16(FileHandle* file) { return int16_t(ReadU16(file)); }
uint32_t CFile::ReadU32(FileHandle* file) { return uint32_t(ReadLittleEndian(file, 4)); }
int32_t CFile::ReadS32(FileHandle* file) { return int32_t(ReadU32(file)); }
uint64_t CFile::ReadU64(FileHandle* file) { return ReadLittleEndian(file, 8); }
int64_t CFile::ReadS64(FileHandle* file) { return int64_t(ReadU64(file)); }

float CFile::ReadFloat(FileHandle* file)
{
    const uint32_t bits = ReadU32(file);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double CFile::ReadDouble(FileHandle* file)
{
    const uint64_t bits = ReadU64(file);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CFile::WriteS8(FileHandle* file, int8_t value) { WriteU8(file, uint8_t(value)); }
void CFile::WriteU16(FileHandle* file, uint16_t value) { WriteLittleEndian(file, value, 2); }
void CFile::WriteS16(FileHandle* file, int16_t value) { WriteU16(file, uint16_t(value)); }
void CFile::WriteU32(FileHandle* file, uint32_t value) { WriteLittleEndian(file, value, 4); }
void CFile::WriteS32(FileHandle* file, int32_t value) { WriteU32(file, uint32_t(value)); }
void CFile::WriteU64(FileHandle* file, uint64_t value) { WriteLittleEndian(file, value, 8); }
void CFile::WriteS64(FileHandle* file, int64_t value) { WriteU64(file, uint64_t(value)); }

void CFile::WriteFloat(FileHandle* file, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(file, bits);
}

void CFile::WriteDouble(FileHandle* file, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU64(file, bits);
}

void CFile::Error(const char* message, const char* path) { Fail("", path, message); }

void CFile::Error(const char* message, FileHandle* file) { FailClosing("", message, file); }

void FailClosing(const char* kind, const char* message, FileHandle* file, int reason)
{
    PrintFailure(kind, file->path, message, reason);
    Abandon(RecordOf(file));
    EndAfterFailure();
}
