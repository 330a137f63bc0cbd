// SPDX-License-Identifier: Zlib
// Checked binary files, opened and closed: every operation tested, a fatal line on failure or, for
// the recoverable twins, its Error. The record behind the handle keeps the one buffer; the stream
// beneath it has none. A file read from memory or from a reader of the caller's has no stream at
// all. Moving through a file is CFileAccess.cpp's; typed values are CFileTyped.cpp's.
#include <zorv/CFile.h>

#include "base/Exit.h"
#include "base/Failure.h"
#include "io/FileBuffer.h"
#include "io/FileService.h"
#include "io/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

using namespace fileservice;

// Gives each open file one buffer between its callers and an unbuffered stream. Two pointers into
// that buffer carry the state: when reading, cursor to end is what has been fetched but not yet
// consumed; when writing, the buffer's start to cursor is what waits to go out, and cursor to end
// is the room left. Open sets these up for one direction, Hold refills and Flush empties, and the
// typed reads and writes are built on Read, Write, ReadU8 and WriteU8. Close must come last, since
// it writes what still waits and frees the record. Failures go to Error, and the code after such a
// call relies on its not returning.
CFile gFile;

namespace fileservice {

int ReasonOf(FileRecord* file)
{
    return file->handle.stream != nullptr && std::ferror(file->handle.stream) ? errno : 0;
}

void Failed(const char* message, FileHandle* file, int reason)
{
    FailClosing(MakeError(KindOf(message), "", file->path, message, reason), file);
}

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

size_t Pull(FileRecord* file, void* to, size_t size)
{
    if (file->reader.read != nullptr)
        return file->reader.read(file->reader.user, to, size);
    if (file->memory)
        return 0;
    return std::fread(to, 1, size, file->handle.stream);
}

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

} // namespace fileservice

namespace {

// Gives null when memory runs out, which Open tests later along with its other allocations. The
// copy comes from malloc, so Free must release it with std::free and not delete.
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

} // namespace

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
