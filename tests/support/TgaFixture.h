// SPDX-License-Identifier: Zlib
// Small TGA files built field by field, for the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A TGA file, field by field, with the pixel data (raw bytes or packets) appended as given.
struct TgaFixture
{
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t colorMapStart = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapDepth = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t pixelDepth = 32;
    uint8_t descriptor = 0x28; // top to bottom, 8 alpha bits
    Bytes id;
    Bytes colorMap;
    Bytes data;

    Bytes Header() const;
    Bytes Whole() const;
};

// Appends the little-endian bytes of value.
void PutU16(Bytes& bytes, uint16_t value);
