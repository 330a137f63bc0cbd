// Checked binary files: one library call per operation, tested, and a fatal line on failure.
#include "io/CFile.h"

#include "io/Exit.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

CFile gFile;

FileHandle* CFile::Open(const char* path, const char* mode)
{
    FILE* stream = std::fopen(path, mode);
    if (stream == nullptr)
        Error("Error while opening file", path);
    FileHandle* file = new (std::nothrow) FileHandle;
    if (file == nullptr)
        Error("Error while opening file", path);
    file->stream = stream;
    file->path = static_cast<char*>(std::malloc(std::strlen(path) + 1));
    if (file->path == nullptr)
        Error("Error while opening file", path);
    std::strcpy(file->path, path);
    return file;
}

void CFile::Close(FileHandle* file)
{
    if (std::fclose(file->stream) == EOF)
        Error("Error while closing file", file->path);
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
    Close(file);
    ExitProcess(1);
}
