// SPDX-License-Identifier: Zlib
// Checked binary files: every operation tested, a fatal line on failure or, for the recoverable
// twins, its Error. The record behind the handle keeps the one buffer; the stream beneath it has
// none. A file read from memory or from a reader of the caller's has no stream at all.
#include <zorv/CFile.h>

#include "base/ByteOrder.h"
#include "base/Exit.h"
#include "base/Failure.h"
#include "io/FileBuffer.h"
#include "io/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

CFile gFile;

namespace {

const char kOpening[] = "Error while opening file";
const char kClosing[] = "Error while closing file";
const char kSeeking[] = "Error while seeking file";
const char kTelling[] = "Error while telling file";
const char kReading[] = "Error while reading file";
const char kWriting[] = "Error while writing file";

// The system's reason for a read of the file that failed: errno, or 0 where the file just ended.
int ReasonOf(FileRecord* file)
{
    return file->handle.stream != nullptr && std::ferror(file->handle.stream) ? errno : 0;
}

[[noreturn]] void Failed(const char* message, FileHandle* file, int reason)
{
    FailClosing(MakeError(KindOf(message), "", file->path, message, reason), file);
}

char* CopyOf(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// A record for a file of that name, with a buffer of its own of bufferBytes (none for memory).
// Null where memory runs out.
FileRecord* NewRecord(const char* name, bool writing, size_t bufferBytes)
{
    FileRecord* file = new (std::nothrow) FileRecord;
    if (file == nullptr)
        return nullptr;
    file->handle = {nullptr, CopyOf(name)};
    file->output = nullptr;
    file->writing = writing;
    file->memory = false;
    file->reader = {nullptr, nullptr};
    file->failedKind = ErrorKind::kNone;
    file->failedReason = 0;
    file->buffer = bufferBytes == 0 ? nullptr : new (std::nothrow) FileByte[bufferBytes];
    if (file->handle.path == nullptr || (bufferBytes != 0 && file->buffer == nullptr))
    {
        delete[] file->buffer;
        std::free(file->handle.path);
        delete file;
        return nullptr;
    }
    file->cursor = file->end = file->buffer;
    return file;
}

void Free(FileRecord* file)
{
    // Memory read in place is the caller's.
    if (!file->memory)
        delete[] file->buffer;
    std::free(file->handle.path);
    delete file;
}

// Where the record stands: the source's position with the buffer taken into account; -1 where the
// source cannot tell (a pipe, a reader of the caller's).
int64_t Position(FileRecord* file)
{
    if (file->memory)
        return file->cursor - file->buffer;
    if (file->handle.stream == nullptr)
    {
        errno = ESPIPE;
        return -1;
    }
    const int64_t stream = filesystem::Position(file->handle.stream);
    if (stream < 0)
        return -1;
    return file->writing ? stream + (file->cursor - file->buffer) : stream - (file->end - file->cursor);
}

// Up to size bytes from the file's source into to, in one call: fewer only where the source has no
// more for now, none at its end or on a failure. Memory is all held already.
size_t Pull(FileRecord* file, void* to, size_t size)
{
    if (file->reader.read != nullptr)
        return file->reader.read(file->reader.user, to, size);
    if (file->memory)
        return 0;
    return std::fread(to, 1, size, file->handle.stream);
}

// The Error of a write that failed on the file, kept for TryClose, which then gives the save up
// rather than put in place what was written.
Error Failing(FileHandle* handle, const Error& error)
{
    FileRecord* file = RecordOf(handle);
    if (file->failedKind == ErrorKind::kNone)
    {
        file->failedKind = error.kind;
        file->failedReason = error.reason;
    }
    return error;
}

// Closes the file and frees the record, putting a temporary file in place: the Error of a failure,
// or none. Never throws.
Error CloseRecord(FileRecord* file)
{
    FileHandle* handle = &file->handle;
    // What waits in the buffer is written now: a failure here is the close's, as a stream's own
    // buffer would fail at fclose.
    const bool written = !file->writing || Flush(file);
    int reason = written ? 0 : errno;
    bool closed = true;
    if (handle->stream == nullptr)
        closed = true;
    else if (file->output == nullptr)
        closed = std::fclose(handle->stream) != EOF;
    else if (written)
        closed = filesystem::Commit(file->output, handle->stream);
    else
        closed = (filesystem::Abandon(file->output, handle->stream), false);
    if (!closed && reason == 0)
        reason = errno;
    const Error error = closed ? Error() : MakeError(ErrorKind::kClose, "", handle->path, kClosing, reason);
    Free(file);
    return error;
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

// The file service's own calls, which the public ones wrap: each fails through Failed, which
// throws within a RecoverableScope.
static void SeekFile(FileHandle* handle, int32_t offset, int whence);
static int32_t TellFile(FileHandle* handle);
static void ReadFile(FileHandle* handle, void* buffer, int length);
static void WriteFile(FileHandle* handle, const void* data, int length);
static void SkipFile(FileHandle* file, int32_t bytes);

FileHandle* CFile::Open(const char* path, const char* mode)
{
    FileHandle* file = nullptr;
    if (const ::Error error = TryOpen(path, mode, &file))
        Fail(error);
    return file;
}

::Error CFile::TryOpen(const char* path, const char* mode, FileHandle** opened)
{
    *opened = nullptr;
    // The buffer serves one way, and a save replaces the whole file: appending or updating through
    // it would lose the old bytes or the new ones.
    const bool writing = std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "w") == 0;
    if (!writing && std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0)
        return MakeError(ErrorKind::kOpen, "", path, kOpening, EINVAL);
    filesystem::Output* output = nullptr;
    FILE* stream = writing ? filesystem::OpenForWriting(path, "wb", &output) : filesystem::Open(path, "rb");
    if (stream == nullptr)
        return MakeError(ErrorKind::kOpen, "", path, kOpening, errno);
    FileRecord* file = NewRecord(path, writing, writing ? kWriteBufferBytes : kReadBufferBytes);
    // Memory ran out: a temporary file goes too.
    if (file == nullptr)
    {
        if (output != nullptr)
            filesystem::Abandon(output, stream);
        else
            std::fclose(stream);
        return MakeError(ErrorKind::kOpen, "", path, kOpening, ENOMEM);
    }
    file->handle.stream = stream;
    file->output = output;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    if (writing)
        file->end = file->buffer + kWriteBufferBytes;
    *opened = &file->handle;
    return ::Error();
}

FileHandle* CFile::OpenMemory(const void* data, size_t size, const char* name)
{
    FileHandle* file = nullptr;
    if (const ::Error error = TryOpenMemory(data, size, name, &file))
        Fail(error);
    return file;
}

::Error CFile::TryOpenMemory(const void* data, size_t size, const char* name, FileHandle** opened)
{
    *opened = nullptr;
    FileRecord* file = NewRecord(name, false, 0);
    if (file == nullptr)
        return MakeError(ErrorKind::kOpen, "", name, kOpening, ENOMEM);
    // The bytes are read where they lie, held whole as a buffer that the file never refills.
    file->memory = true;
    file->buffer = file->cursor = static_cast<FileByte*>(const_cast<void*>(data));
    file->end = file->buffer + size;
    *opened = &file->handle;
    return ::Error();
}

FileHandle* CFile::OpenReader(const ReadCallbacks& reader, const char* name)
{
    FileHandle* file = nullptr;
    if (const ::Error error = TryOpenReader(reader, name, &file))
        Fail(error);
    return file;
}

::Error CFile::TryOpenReader(const ReadCallbacks& reader, const char* name, FileHandle** opened)
{
    *opened = nullptr;
    if (reader.read == nullptr)
        return MakeError(ErrorKind::kOpen, "", name, kOpening, EINVAL);
    FileRecord* file = NewRecord(name, false, kReadBufferBytes);
    if (file == nullptr)
        return MakeError(ErrorKind::kOpen, "", name, kOpening, ENOMEM);
    file->reader = reader;
    *opened = &file->handle;
    return ::Error();
}

void CFile::Close(FileHandle* file)
{
    if (const ::Error error = TryClose(file))
        Fail(error);
}

::Error CFile::TryClose(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    // A save that failed on the way is given up: its temporary file goes, and the old file stays.
    if (file->writing && file->failedKind != ErrorKind::kNone)
    {
        const char* const messages[] = {"", kOpening, kClosing, kSeeking, kTelling, kReading, kWriting};
        const int index = int(file->failedKind);
        ::Error error = MakeError(file->failedKind, "", handle->path,
                                  index < int(std::size(messages)) ? messages[index] : kWriting, file->failedReason);
        const ::Error closing = AbandonFile(handle);
        error.closing = closing.line;
        return error;
    }
    return CloseRecord(file);
}

::Error AbandonFile(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    if (file->output == nullptr || !filesystem::Replaces(file->output))
        return CloseRecord(file);
    const bool closed = filesystem::Abandon(file->output, handle->stream);
    const ::Error error = closed ? ::Error() : MakeError(ErrorKind::kClose, "", handle->path, kClosing, errno);
    Free(file);
    return error;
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

uint8_t CFile::ReadU8(FileHandle* handle)
{
    FileRecord* file = RecordOf(handle);
    // Writing, the bytes between cursor and end are room, not bytes read.
    if (file->writing)
        Failed(kReading, handle, EBADF);
    if (file->cursor == file->end && Hold(file, 1) == 0)
        Failed(kReading, handle, ReasonOf(file));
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

void CFile::Error(const char* message, const char* path) { Fail(MakeError(KindOf(message), "", path, message)); }

void CFile::Error(const char* message, FileHandle* file) { FailClosing("", message, file); }

void FailClosing(const ::Error& error, FileHandle* file)
{
    if (FailuresThrow())
        throw Failure{error};
    ClaimTheEnd();
    PrintFailure(error);
    const ::Error closing = AbandonFile(file);
    if (closing)
        PrintFailure(closing);
    EndAfterFailure();
}

void FailClosing(const char* kind, const char* message, FileHandle* file, int reason)
{
    FailClosing(MakeError(KindOf(message), kind, file->path, message, reason), file);
}
