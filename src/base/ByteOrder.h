// SPDX-License-Identifier: Zlib
// Multi-byte values in bytes, as files store them: little-endian (the lowest byte first), as the
// file service, TGA and BMP have them, or big-endian, as a JPEG's EXIF block may.
#pragma once

#include <cstdint>

// The value of the count bytes at p, at most 8, the lowest first.
constexpr uint64_t ReadLittle(const uint8_t* p, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

constexpr uint16_t ReadLittle16(const uint8_t* p) { return uint16_t(ReadLittle(p, 2)); }
constexpr uint32_t ReadLittle32(const uint8_t* p) { return uint32_t(ReadLittle(p, 4)); }

// The value of the count bytes at p, at most 8, the highest first.
constexpr uint64_t ReadBig(const uint8_t* p, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

// Stores the low count bytes of value at p, the lowest first.
constexpr void WriteLittle(uint8_t* p, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        p[i] = uint8_t(value >> (8 * i));
}
