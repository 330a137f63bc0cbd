// SPDX-License-Identifier: Zlib
// Typed reads and writes of a checked file: each value's bytes, little-endian, exactly.
#include <zorv/CFile.h>

#include "base/ByteOrder.h"
#include "io/FileBuffer.h"
#include "io/FileService.h"

#include <cerrno>
#include <cstring>

using namespace fileservice;

namespace {

// One Read of size bytes, the lowest first.
uint64_t ReadLittleEndian(FileHandle* file, int size)
{
    // Room for the widest value, so size may be at most 8; the callers here pass 2, 4 or 8.
    uint8_t bytes[8];
    // A short read ends the program inside Read, so the bytes are all filled before they are put
    // together.
    gFile.Read(file, bytes, size);
    return ReadLittle(bytes, size);
}

// One Write of the low size bytes of value, the lowest first.
void WriteLittleEndian(FileHandle* file, uint64_t value, int size)
{
    uint8_t bytes[8];
    // For value 0x1234 and size 2 the bytes are 34 12, whatever the machine's own order.
    WriteLittle(bytes, value, size);
    gFile.Write(file, bytes, size);
}

} // namespace

// Takes the byte straight from the buffer rather than through Read, and calls Hold to refill it
// only once cursor has reached end.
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
    // Must come before the buffer is touched: in a file being read, cursor points at bytes not yet
    // consumed, which the store would overwrite.
    if (!file->writing)
        Failed(kWriting, handle, EBADF);
    // A full buffer is flushed first, which puts cursor back at its start and so makes room for
    // this byte. The byte itself waits there for a later flush.
    if (file->cursor == file->end && !Flush(file))
        Failed(kWriting, handle, errno);
    *file->cursor++ = FileByte(value);
}

int8_t CFile::ReadS8(FileHandle* file) { return int8_t(ReadU8(file)); }
uint16_t CFile::ReadU16(FileHandle* file) { return uint16_t(ReadLittleEndian(file, 2)); }
// The cast keeps the bit pattern: bytes FE FF read as 65534 and become -2.
int16_t CFile::ReadS16(FileHandle* file) { return int16_t(ReadU16(file)); }
uint32_t CFile::ReadU32(FileHandle* file) { return uint32_t(ReadLittleEndian(file, 4)); }
int32_t CFile::ReadS32(FileHandle* file) { return int32_t(ReadU32(file)); }
uint64_t CFile::ReadU64(FileHandle* file) { return ReadLittleEndian(file, 8); }
int64_t CFile::ReadS64(FileHandle* file) { return int64_t(ReadU64(file)); }

float CFile::ReadFloat(FileHandle* file)
{
    const uint32_t bits = ReadU32(file);
    float value;
    // Copies the bits, where a cast would convert the number: 0x3F800000 must give 1.0, not
    // 1065353216.0.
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
    // 1.0 has the bits 0x3FF0000000000000, so the file gets six zero bytes, then F0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    WriteU64(file, bits);
}
