// SPDX-License-Identifier: Zlib
// The TGA reader's pixel decoders, one per kind and depth, and the dispatch that picks one for a
// header. Each turns kBytes bytes of the file into a colour; the reader's loops are instantiated
// once per decoder, so a pixel costs no call and no test of the kind.
#pragma once

#include "base/ByteOrder.h"
#include "image/TgaWiden.h"
#include <zorv/CTga.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace decoders {

inline uint8_t BaseType(uint8_t imageType) { return imageType & ~tga::kRunLengthBit; }

// Blue, green and red from bits 0-4, 5-9 and 10-14, shifted up without scaling; bit 15 unused.
inline CColor From16Bit(uint32_t v)
{
    return CColor(uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3));
}

// kBytesAreCColor marks the one decoder whose file bytes are a CColor's bytes already, which can
// be read straight into place.
struct TrueColor32
{
    static constexpr int kBytes = 4;
    static constexpr bool kBytesAreCColor = true;
    CColor operator()(const uint8_t* p) const { return CColor(p[2], p[1], p[0], p[3]); }
};

struct TrueColor24
{
    static constexpr int kBytes = 3;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t* p) const { return CColor(p[2], p[1], p[0]); }
};

struct TrueColor16
{
    static constexpr int kBytes = 2;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t* p) const { return From16Bit(ReadLittle16(p)); }
};

// 8-bit true colour carries no colour this reader takes: every pixel is opaque black.
struct TrueColor8
{
    static constexpr int kBytes = 1;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t*) const { return CColor(); }
};

// Grey is the pixel's most significant byte.
template <int N> struct Grey
{
    static constexpr int kBytes = N;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t* p) const { return CColor(p[N - 1], p[N - 1], p[N - 1]); }
};

// 8-bit indices go through a table of all 256, already shifted by the map's start.
struct MappedByTable
{
    static constexpr int kBytes = 1;
    static constexpr bool kBytesAreCColor = false;
    const CColor* table;
    CColor operator()(const uint8_t* p) const { return table[*p]; }
};

// An index outside the map stands for no entry: that pixel stays opaque black.
template <int N> struct Mapped
{
    static constexpr int kBytes = N;
    static constexpr bool kBytesAreCColor = false;
    const CColor* map;
    int64_t start;
    int64_t length;
    CColor operator()(const uint8_t* p) const
    {
        const int64_t index = int64_t(ReadLittle(p, N)) - start;
        return index >= 0 && index < length ? map[index] : CColor();
    }
};

// Calls use with the decoder of the header's kind and depth. table is the 256 colours of 8-bit
// indices, for a colour-mapped image of 8 bits per pixel.
template <typename Use> void WithDecoder(const TgaHeader& header, const CColor* colorMap, const CColor* table, Use use)
{
    const int bytesPerPixel = (header.pixelDepth + 7) / 8;
    switch (BaseType(header.imageType))
    {
    case tga::kColorMapped:
    {
        const int64_t start = header.colorMapStart;
        const int64_t length = header.colorMapLength;
        switch (bytesPerPixel)
        {
        case 1:
            return use(MappedByTable{table});
        case 2:
            return use(Mapped<2>{colorMap, start, length});
        case 3:
            return use(Mapped<3>{colorMap, start, length});
        default:
            return use(Mapped<4>{colorMap, start, length});
        }
    }
    case tga::kGrey:
        switch (bytesPerPixel)
        {
        case 1:
            return use(Grey<1>{});
        case 2:
            return use(Grey<2>{});
        case 3:
            return use(Grey<3>{});
        default:
            return use(Grey<4>{});
        }
    default:
        switch (bytesPerPixel)
        {
        case 1:
            return use(TrueColor8{});
        case 2:
            return use(TrueColor16{});
        case 3:
            return use(TrueColor24{});
        default:
            return use(TrueColor32{});
        }
    }
}

// Stores a colour. Where words are little-endian, a colour's bytes are its packed word's, and it
// is stored as one word: the compiler would otherwise store its four bytes one by one.
inline void Store(CColor* to, CColor color)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    *to = color;
#else
    const uint32_t word = color.Packed();
    std::memcpy(static_cast<void*>(to), &word, sizeof word);
#endif
}

// count pixels of file bytes into colours: the kinds that widen many at a time do so.
template <typename Decode> void DecodePixels(const uint8_t* from, CColor* to, size_t count, Decode decode)
{
    if constexpr (std::is_same_v<Decode, TrueColor24>)
        Widening().bgr24(from, to, count);
    else if constexpr (std::is_same_v<Decode, Grey<1>>)
        Widening().grey8(from, to, count);
    else if constexpr (std::is_same_v<Decode, TrueColor16>)
        Widening().rgb555(from, to, count);
    else
        for (size_t k = 0; k < count; ++k, from += Decode::kBytes)
            Store(to + k, decode(from));
}

} // namespace decoders
