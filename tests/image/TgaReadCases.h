// SPDX-License-Identifier: Zlib
// What the TGA reader's tests share: files loaded into packed pixels, small fixtures of every
// layout, and large files whose pixels say where in the file they lie.
#pragma once

#include <zorv/CTga.h>

#include "TestSupport.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

struct Loaded
{
    int width = -1;
    int height = -1;
    std::vector<uint32_t> pixels; // packed 0xAARRGGBB, top row first
};

Loaded LoadFile(const std::string& path);
Loaded LoadBytes(const Bytes& bytes);
#ifndef _WIN32
// A FIFO can neither tell its length nor seek: the reader takes rows as they arrive and reads past
// an image ID or an unused colour map.
Loaded LoadThroughFifo(const Bytes& whole);
#endif

constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return CColor(r, g, b, a).Packed(); }
constexpr uint32_t kBlack = 0xFF000000u;

// Four distinct 32-bit pixels, as file bytes (blue, green, red, alpha) and as what they decode to.
extern const Bytes kA, kB, kC, kD;
extern const uint32_t A, B, C, D;

Bytes Concat(std::initializer_list<Bytes> parts);
// The first keep bytes of a pixel.
Bytes Drop(const Bytes& pixel, size_t keep);

TgaFixture Fixture(uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t width, uint16_t height, Bytes data);
TgaFixture ColorMapped(uint8_t type, uint8_t depth, uint16_t start, uint8_t mapDepth, Bytes map, uint16_t entries,
                       uint16_t width, Bytes data);

// A small file of one layout, and the top-down image it decodes to.
struct Case
{
    const char* name;
    TgaFixture file;
    int width;
    int height;
    std::vector<uint32_t> pixels;
};
void PrintTo(const Case& c, std::ostream* out);
// Every layout the reader takes, each in a file of a few pixels.
std::vector<Case> DecodeCases();

// A width x height file of 24 or 32 bits of true colour, or 8 of grey, whose pixels say where they
// are in the file, raw or in raw packets of up to 128, with the top-down image that it stands for.
struct Layout
{
    TgaFixture file;
    std::vector<uint32_t> expected;
};

Layout PositionalFile(int width, int height, uint8_t depth, bool rle, uint8_t descriptor);

// A file of random run and raw packets, short and long, that run on across rows, with the
// top-down image it stands for, decoded here by the format's rules one pixel at a time.
struct PacketMix
{
    const char* name;
    uint8_t type;
    uint8_t depth;
};

Layout PacketMixFile(const PacketMix& kind, int width, int height, uint8_t descriptor, unsigned seed);
// One mix of each kind and depth that has run-length packets.
extern const PacketMix kPacketMixes[7];

// A file that the reader refuses, and the message of its line.
struct Refusal
{
    const char* name;
    Bytes bytes;
    const char* message; // the line after "<path> : " or "TGA <path> : "
    bool tga;            // a line of the TGA reader rather than the file service
};
// A 2 x 1 file that loads.
TgaFixture Good();
// Good() with a change.
Bytes With(void (*change)(TgaFixture&));
// Every refusal of the reader, each in a small file.
std::vector<Refusal> Refusals();
