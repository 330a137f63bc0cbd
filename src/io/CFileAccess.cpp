// SPDX-License-Identifier: Zlib
// Moving through a checked file: seeks, tells, reads, writes, peeks and skips, through the record's
// one buffer, each with its recoverable twin.
#include <zorv/CFile.h>

#include "base/Exit.h"
#include "base/Failure.h"
#include "io/FileBuffer.h"
#include "io/FileService.h"
#include "io/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace fileservice;

// The file service's own calls, which the public ones wrap: each fails through Failed, which
// throws within a RecoverableScope.
static void SeekFile(FileHandle* handle, int32_t offset, int whence);
static int32_t TellFile(FileHandle* handle);
static void ReadFile(FileHandle* handle, void* buffer, int length);
static void WriteFile(FileHandle* handle, const void* data, int length);
static void SkipFile(FileHandle* file, int32_t bytes);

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
    if (file->memory)
    {
        file->cursor = file->buffer + position;
        return;
    }
    file->cursor = file->end = file->buffer;
    if (handle->stream == nullptr || !filesystem::SeekTo(handle->stream, position))
        Failed(kSeeking, handle, handle->stream == nullptr ? ESPIPE : errno);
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
    if (held >= wanted || file->memory)
        return held;
    std::memmove(file->buffer, file->cursor, held);
    file->cursor = file->buffer;
    for (size_t count = 1; held < wanted && count > 0; held += count)
        count = Pull(file, file->buffer + held, kReadBufferBytes - held);
    file->end = file->buffer + held;
    return held;
}

void CFile::Seek(FileHandle* file, int32_t offset, int whence)
{
    if (const ::Error error = TrySeek(file, offset, whence))
        FailClosing(error, file);
}

::Error CFile::TrySeek(FileHandle* handle, int32_t offset, int whence)
{
    return Recover("", handle->path, [&] { SeekFile(handle, offset, whence); });
}

static void SeekFile(FileHandle* handle, int32_t offset, int whence)
{
    FileRecord* file = RecordOf(handle);
    int64_t distance = offset;
    if (file->memory)
    {
        const int64_t size = file->end - file->buffer;
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->cursor - file->buffer : size;
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + distance < 0)
            Failed(kSeeking, handle, EINVAL);
        // Past the end, as a file allows: the next read fails there.
        file->cursor = file->buffer + std::min(base + distance, size);
        return;
    }
    if (handle->stream == nullptr)
        Failed(kSeeking, handle, ESPIPE);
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

int32_t CFile::Tell(FileHandle* file)
{
    int32_t position = 0;
    if (const ::Error error = TryTell(file, &position))
        FailClosing(error, file);
    return position;
}

::Error CFile::TryTell(FileHandle* handle, int32_t* told)
{
    return Recover("", handle->path, [&] { *told = TellFile(handle); });
}

static int32_t TellFile(FileHandle* handle)
{
    const int64_t position = Position(RecordOf(handle));
    if (position < 0)
        Failed(kTelling, handle, errno);
    // A position the 32-bit result cannot hold fails like one the stream cannot tell.
    if (position > INT32_MAX)
        Failed(kTelling, handle, EOVERFLOW);
    return int32_t(position);
}

int CFile::Read(FileHandle* file, void* buffer, int length)
{
    if (const ::Error error = TryRead(file, buffer, length))
        FailClosing(error, file);
    return length;
}

::Error CFile::TryRead(FileHandle* file, void* buffer, int length)
{
    return Recover("", file->path, [&] { ReadFile(file, buffer, length); });
}

static void ReadFile(FileHandle* handle, void* buffer, int length)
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
        if (held == 0 && wanted >= kReadBufferBytes && !file->memory)
        {
            // Large reads go straight to their place.
            for (size_t count = 1; wanted > 0 && count > 0; wanted -= count, to += count)
                count = Pull(file, to, wanted);
            if (wanted > 0)
                Failed(kReading, handle, ReasonOf(file));
            break;
        }
        if (held == 0 && (held = Hold(file, 1)) == 0)
            Failed(kReading, handle, ReasonOf(file));
        const size_t taken = std::min(wanted, held);
        std::memcpy(to, file->cursor, taken);
        file->cursor += taken;
        to += taken;
        wanted -= taken;
    }
}

int CFile::Write(FileHandle* file, const void* data, int length)
{
    if (const ::Error error = TryWrite(file, data, length))
        FailClosing(error, file);
    return length;
}

::Error CFile::TryWrite(FileHandle* file, const void* data, int length)
{
    return Failing(file, Recover("", file->path, [&] { WriteFile(file, data, length); }));
}

static void WriteFile(FileHandle* handle, const void* data, int length)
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
            return;
        }
    }
    if (size > 0)
        std::memcpy(file->cursor, data, size);
    file->cursor += size;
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
    if (const ::Error error = TrySkip(file, bytes))
        FailClosing(error, file);
}

::Error CFile::TrySkip(FileHandle* file, int32_t bytes)
{
    return Recover("", file->path, [&] { SkipFile(file, bytes); });
}

static void SkipFile(FileHandle* file, int32_t bytes)
{
    // Forward only: on a pipe no read could go back.
    if (bytes < 0)
        Failed(kSeeking, file, EINVAL);
    if (bytes == 0)
        return;
    const int64_t left = gFile.BytesLeft(file);
    if (left >= 0)
    {
        // Exact, as a read is, and as a skip of a pipe's bytes is: a file being read that ends
        // before fails here, where a seek would pass its end without a word.
        if (!RecordOf(file)->writing && bytes > left)
            Failed(kReading, file, 0);
        SeekFile(file, bytes, SEEK_CUR);
        return;
    }
    unsigned char dropped[4096];
    for (int32_t left = bytes; left > 0; left -= int32_t(sizeof dropped))
        ReadFile(file, dropped, int(std::min<int32_t>(left, int32_t(sizeof dropped))));
}

int64_t CFile::BytesLeft(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    if (file->memory)
        return file->end - file->cursor;
    if (handle->stream == nullptr)
        return -1;
    const int64_t size = filesystem::RegularFileSize(handle->stream);
    const int64_t position = Position(RecordOf(handle));
    return size < 0 || position < 0 || position > size ? -1 : size - position;
}
