// Checked binary files: one library call per operation, tested, and a fatal line on failure.
#include "io/CFile.h"

#include "io/Exit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

CFile gFile;

namespace {

char* CopyOf(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The file that path names at the end of its symbolic links, if any.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        char to[4096];
        const ssize_t length = readlink(path.c_str(), to, sizeof to);
        if (length <= 0 || size_t(length) >= sizeof to)
            break;
        const std::string link(to, size_t(length));
        const size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

// A stream on a new file beside the regular file (or the place for one) that path names, with the
// permissions the old file had or a new one would get. Null where there is none to replace, or no
// new file can be made there: the caller then writes in place.
FILE* OpenBeside(const char* path, const char* mode, std::string* target, std::string* temporary)
{
    *target = FollowLinks(path);
    struct stat old;
    const bool exists = stat(target->c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return nullptr;
    const size_t slash = target->rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target->substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
    *temporary = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(&(*temporary)[0]);
    if (fd < 0)
        return nullptr;
    if (exists)
    {
        // Ownership is kept where this user may keep it; permissions always.
        (void)!fchown(fd, old.st_uid, old.st_gid);
        fchmod(fd, old.st_mode & 07777);
    }
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
    {
        close(fd);
        std::remove(temporary->c_str());
    }
    return stream;
}

// Everything written so far reaches the disk before the new file takes the old one's place.
bool Flush(FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

} // namespace

FileHandle* CFile::Open(const char* path, const char* mode)
{
    std::string target, temporary;
    FILE* stream = mode[0] == 'w' ? OpenBeside(path, mode, &target, &temporary) : nullptr;
    if (stream == nullptr)
    {
        temporary.clear();
        stream = std::fopen(path, mode);
    }
    if (stream == nullptr)
        Error("Error while opening file", path);
    FileHandle* file = new (std::nothrow) FileHandle{stream, nullptr, nullptr, nullptr};
    if (file == nullptr)
        Error("Error while opening file", path);
    file->path = static_cast<char*>(std::malloc(std::strlen(path) + 1));
    if (file->path == nullptr)
        Error("Error while opening file", path);
    std::strcpy(file->path, path);
    if (!temporary.empty())
    {
        file->temporary = CopyOf(temporary);
        file->target = CopyOf(target);
        if (file->temporary == nullptr || file->target == nullptr)
        {
            std::fclose(stream);
            std::remove(temporary.c_str());
            Error("Error while opening file", path);
        }
    }
    return file;
}

void CFile::Close(FileHandle* file)
{
    if (file->temporary != nullptr)
    {
        const bool flushed = Flush(file->stream);
        if (std::fclose(file->stream) == EOF || !flushed || std::rename(file->temporary, file->target) != 0)
        {
            std::remove(file->temporary);
            Error("Error while closing file", file->path);
        }
    }
    else if (std::fclose(file->stream) == EOF)
    {
        Error("Error while closing file", file->path);
    }
    std::free(file->target);
    std::free(file->temporary);
    std::free(file->path);
    delete file;
}

void CFile::Discard(FileHandle* file)
{
    if (file->temporary == nullptr)
    {
        Close(file);
        return;
    }
    const bool closed = std::fclose(file->stream) != EOF;
    std::remove(file->temporary);
    if (!closed)
        Error("Error while closing file", file->path);
    std::free(file->target);
    std::free(file->temporary);
    std::free(file->path);
    delete file;
}

void CFile::Seek(FileHandle* file, int32_t offset, int whence)
{
    if (std::fseek(file->stream, offset, whence) != 0)
        Error("Error while seeking file", file);
}

int32_t CFile::Tell(FileHandle* file)
{
    const long position = std::ftell(file->stream);
    // A position the 32-bit result cannot hold fails like one ftell cannot tell.
    if (position == -1 || position > INT32_MAX)
        Error("Error while telling file", file);
    return int32_t(position);
}

int CFile::Read(FileHandle* file, void* buffer, int length)
{
    const size_t count = std::fread(buffer, 1, size_t(length), file->stream);
    if (count != size_t(length))
        Error("Error while reading file", file);
    return length;
}

int CFile::Write(FileHandle* file, const void* data, int length)
{
    const size_t count = std::fwrite(data, 1, size_t(length), file->stream);
    if (count != size_t(length))
        Error("Error while writing file", file);
    return length;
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
    struct stat info;
    if (fstat(fileno(file->stream), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const off_t position = ftello(file->stream);
    if (position < 0 || position > info.st_size)
        return -1;
    return int64_t(info.st_size - position);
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
    ExitProcess(1);
}

void CFile::Error(const char* message, FileHandle* file)
{
    std::printf("%s : %s\n", file->path, message);
    Discard(file);
    ExitProcess(1);
}
