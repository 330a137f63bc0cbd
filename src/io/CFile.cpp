// SPDX-License-Identifier: Zlib
// Checked binary files: every operation tested, and a fatal line on failure. The handle keeps
// the one buffer; the stream beneath it has none.
#include <zorv/CFile.h>

#include "io/Exit.h"
#include "io/FileSystem.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

CFile gFile;

// Large enough that the stream sees few calls, small enough to stay in cache; writes take
// CFile::kWriteBufferBytes.
constexpr size_t kReadBufferBytes = size_t(64) << 10;

namespace {

char* CopyOf(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

FileHandle* CFile::Open(const char* path, const char* mode)
{
    const bool writing = mode[0] != 'r';
    filesystem::Output* output = nullptr;
    FILE* stream = writing ? filesystem::OpenForWriting(path, mode, &output) : filesystem::Open(path, mode);
    if (stream == nullptr)
        Error("Error while opening file", path);
    FileHandle* file = new (std::nothrow) FileHandle{stream, nullptr, output, nullptr, nullptr, nullptr, writing};
    if (file != nullptr)
    {
        file->path = CopyOf(path);
        file->buffer = new (std::nothrow) FileByte[writing ? kWriteBufferBytes : kReadBufferBytes];
    }
    // Any allocation that failed: the file made beside its target goes too.
    if (file == nullptr || file->path == nullptr || file->buffer == nullptr)
    {
        if (output != nullptr)
            filesystem::Abandon(output, stream);
        else
            std::fclose(stream);
        if (file != nullptr)
        {
            delete[] file->buffer;
            std::free(file->path);
            delete file;
        }
        Error("Error while opening file", path);
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    file->cursor = file->buffer;
    file->end = writing ? file->buffer + kWriteBufferBytes : file->buffer;
    return file;
}

void CFile::Close(FileHandle* file)
{
    // What waits in the buffer is written now: a failure here is the close's, as a stream's own
    // buffer would fail at fclose.
    const bool written = !file->writing || WriteWaiting(file);
    bool closed;
    if (file->output == nullptr)
        closed = std::fclose(file->stream) != EOF;
    else if (written)
        closed = filesystem::Commit(file->output, file->stream);
    else
        closed = (filesystem::Abandon(file->output, file->stream), false);
    file->output = nullptr;
    if (!closed)
        Error("Error while closing file", file->path);
    Release(file);
}

void CFile::Discard(FileHandle* file)
{
    if (file->output == nullptr || !filesystem::Replaces(file->output))
        return Close(file);
    const bool closed = filesystem::Abandon(file->output, file->stream);
    file->output = nullptr;
    if (!closed)
        Error("Error while closing file", file->path);
    Release(file);
}

void CFile::Release(FileHandle* file)
{
    delete[] file->buffer;
    std::free(file->path);
    delete file;
}

void CFile::Refill(FileHandle* file)
{
    const size_t count = std::fread(file->buffer, 1, kReadBufferBytes, file->stream);
    if (count == 0)
        Error("Error while reading file", file);
    file->cursor = file->buffer;
    file->end = file->buffer + count;
}

bool CFile::WriteWaiting(FileHandle* file)
{
    const size_t waiting = size_t(file->cursor - file->buffer);
    file->cursor = file->buffer;
    return waiting == 0 || std::fwrite(file->buffer, 1, waiting, file->stream) == waiting;
}

FileByte* CFile::Flush(FileHandle* file, FileByte* cursor)
{
    file->cursor = cursor;
    Drain(file);
    return file->cursor;
}

void CFile::Drain(FileHandle* file)
{
    if (!WriteWaiting(file))
        Error("Error while writing file", file);
}

int64_t CFile::Position(FileHandle* file)
{
    const int64_t stream = filesystem::Position(file->stream);
    if (stream < 0)
        return -1;
    return file->writing ? stream + (file->cursor - file->buffer) : stream - (file->end - file->cursor);
}

void CFile::Seek(FileHandle* file, int32_t offset, int whence)
{
    int64_t distance = offset;
    if (file->writing)
    {
        Drain(file);
    }
    else
    {
        // The stream stands past the bytes still in the buffer.
        if (whence == SEEK_CUR)
            distance -= file->end - file->cursor;
        file->cursor = file->end = file->buffer;
    }
    if (distance < LONG_MIN || distance > LONG_MAX || std::fseek(file->stream, long(distance), whence) != 0)
        Error("Error while seeking file", file);
}

int32_t CFile::Tell(FileHandle* file)
{
    const int64_t position = Position(file);
    // A position the 32-bit result cannot hold fails like one the stream cannot tell.
    if (position < 0 || position > INT32_MAX)
        Error("Error while telling file", file);
    return int32_t(position);
}

int CFile::Read(FileHandle* file, void* buffer, int length)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    size_t wanted = size_t(length);
    while (wanted > 0)
    {
        const size_t held = size_t(file->end - file->cursor);
        if (held == 0 && wanted >= kReadBufferBytes)
        {
            // Large reads go straight to their place.
            if (std::fread(to, 1, wanted, file->stream) != wanted)
                Error("Error while reading file", file);
            break;
        }
        if (held == 0)
            Refill(file);
        const size_t taken = std::min(wanted, size_t(file->end - file->cursor));
        std::memcpy(to, file->cursor, taken);
        file->cursor += taken;
        to += taken;
        wanted -= taken;
    }
    return length;
}

int CFile::Write(FileHandle* file, const void* data, int length)
{
    const size_t size = size_t(length);
    if (size > size_t(file->end - file->cursor))
    {
        Drain(file);
        if (size >= kWriteBufferBytes)
        {
            if (std::fwrite(data, 1, size, file->stream) != size)
                Error("Error while writing file", file);
            return length;
        }
    }
    if (size > 0)
        std::memcpy(file->cursor, data, size);
    file->cursor += size;
    return length;
}

size_t CFile::HoldAtLeast(FileHandle* file, size_t wanted)
{
    size_t held = size_t(file->end - file->cursor);
    if (held >= wanted)
        return held;
    std::memmove(file->buffer, file->cursor, held);
    file->cursor = file->buffer;
    for (size_t count = 1; held < wanted && count > 0; held += count)
        count = std::fread(file->buffer + held, 1, kReadBufferBytes - held, file->stream);
    file->end = file->buffer + held;
    return held;
}

int CFile::Peek(FileHandle* file, void* buffer, int length)
{
    const size_t wanted = std::min<size_t>(size_t(std::max(length, 0)), 4096);
    const size_t held = HoldAtLeast(file, wanted);
    const size_t copied = std::min(held, wanted);
    std::memcpy(buffer, file->cursor, copied);
    return int(copied);
}

void CFile::Skip(FileHandle* file, int32_t bytes)
{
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

int64_t CFile::BytesLeft(FileHandle* file)
{
    const int64_t size = filesystem::RegularFileSize(file->stream);
    const int64_t position = Position(file);
    return size < 0 || position < 0 || position > size ? -1 : size - position;
}

uint64_t CFile::ReadLittleEndian(FileHandle* file, int size)
{
    unsigned char bytes[8];
    Read(file, bytes, size);
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

void CFile::WriteLittleEndian(FileHandle* file, uint64_t value, int size)
{
    unsigned char bytes[8];
    for (int i = 0; i < size; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    Write(file, bytes, size);
}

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

void CFile::Error(const char* message, const char* path)
{
    std::printf("%s : %s\n", path, message);
    EndProgram(1);
}

void CFile::Error(const char* message, FileHandle* file)
{
    std::printf("%s : %s\n", file->path, message);
    Discard(file);
    EndProgram(1);
}
