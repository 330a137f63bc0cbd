// SPDX-License-Identifier: Zlib
// Windows bitmaps, read as Pillow reads them: the OS/2 1.x core header and the info headers of
// 40, 52, 56, 64, 108 and 124 bytes; 1, 4 and 8 bits through a palette, raw or run-length encoded
// (RLE4, RLE8: BmpRunLength.cpp); 16 bits of 5-5-5 or of the header's masks, 24 bits, and 32 bits
// whose fourth byte is alpha only where a header's masks say so; rows bottom-up, or top-down where
// the height is negative.
#include "codecs/Bmp.h"
#include "codecs/Readers.h"

#include "base/ByteOrder.h"
#include "image/RowStore.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
// BITMAPV2INFOHEADER holds the red, green and blue masks; BITMAPV3INFOHEADER alpha's too.
constexpr uint32_t kRgbMasksHeaderBytes = 52;
constexpr uint32_t kRgbaMasksHeaderBytes = 56;
constexpr uint32_t kLargestHeaderBytes = 124;

uint32_t Little(const uint8_t* p, int bytes) { return uint32_t(ReadLittle(p, bytes)); }

// One field of a packed pixel, from its mask, scaled to 8 bits as Pillow scales it: the value
// times 255 over the field's largest, truncated; wider fields keep their high 8 bits.
struct Field
{
    explicit Field(uint32_t mask) : shift(0), bits(0)
    {
        for (; mask != 0 && (mask & 1) == 0; mask >>= 1)
            ++shift;
        for (; (mask & 1) != 0; mask >>= 1)
            ++bits;
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const uint32_t value = pixel >> shift & ((uint64_t(1) << bits) - 1);
        if (bits >= 8)
            return uint8_t(value >> (bits - 8));
        return uint8_t(value * 255 / ((1u << bits) - 1));
    }
    int shift;
    int bits;
};

// What the headers say, with the bytes of the file taken so far.
struct BmpHeader
{
    uint32_t offset;     // where the pixels start, from the file's first byte
    uint32_t headerSize; // of the header after the file's 14 bytes
    bool core;           // OS/2 1.x: 16-bit sizes, 3-byte palette entries
    uint32_t width;
    uint32_t height;
    bool topDown;
    int bits;
    uint32_t compression;
    uint32_t colorsUsed;
    uint32_t masks[4]; // red, green, blue, alpha; where the compression is bitfields
    uint64_t taken;
};

bool Paletted(const BmpHeader& header) { return header.bits == 1 || header.bits == 4 || header.bits == 8; }

bool RunLength(const BmpHeader& header)
{
    return header.compression == bmp::kRunLength8 || header.compression == bmp::kRunLength4;
}

// The encodings taken: raw of every depth, RLE8 of 8 bits, RLE4 of 4, masks of 16 and 32.
bool Taken(const BmpHeader& header)
{
    const int bits = header.bits;
    switch (header.compression)
    {
    case bmp::kRgb:
        return Paletted(header) || bits == 16 || bits == 24 || bits == 32;
    case bmp::kRunLength8:
        return bits == 8;
    case bmp::kRunLength4:
        return bits == 4;
    case bmp::kBitfields:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

// The masks: the header's own from 52 bytes on (alpha's from 56), else three after a 40-byte one.
void ReadMasks(FileHandle* file, const uint8_t* info, BmpHeader& header)
{
    const uint32_t defaults[4] = {header.bits == 16 ? 0x7C00u : 0x00FF0000u, header.bits == 16 ? 0x03E0u : 0x0000FF00u,
                                  header.bits == 16 ? 0x001Fu : 0x000000FFu, 0};
    std::copy_n(defaults, 4, header.masks);
    if (header.compression != bmp::kBitfields)
        return;
    const uint8_t* masks = info + kInfoHeaderBytes;
    uint8_t after[12];
    if (header.headerSize < kRgbMasksHeaderBytes)
    {
        gFile.Read(file, after, sizeof after);
        header.taken += sizeof after;
        masks = after;
    }
    const int count = header.headerSize >= kRgbaMasksHeaderBytes ? 4 : 3;
    for (int k = 0; k < count; ++k)
        header.masks[k] = Little(masks + 4 * k, 4);
}

BmpHeader ReadHeader(FileHandle* file, const LoadLimits& limits)
{
    uint8_t head[kFileHeaderBytes + kLargestHeaderBytes];
    gFile.Read(file, head, kFileHeaderBytes + 4);
    BmpHeader header{};
    header.offset = Little(head + 10, 4);
    header.headerSize = Little(head + kFileHeaderBytes, 4);
    const uint32_t sizes[] = {kCoreHeaderBytes,  kInfoHeaderBytes, kRgbMasksHeaderBytes, kRgbaMasksHeaderBytes,
                              64 /* OS/2 2.x */, 108 /* V4 */,     kLargestHeaderBytes /* V5 */};
    if (std::find(std::begin(sizes), std::end(sizes), header.headerSize) == std::end(sizes))
        ReaderError("BMP", "Wrong format", file);
    gFile.Read(file, head + kFileHeaderBytes + 4, int(header.headerSize) - 4);
    header.taken = kFileHeaderBytes + header.headerSize;
    const uint8_t* info = head + kFileHeaderBytes;
    header.core = header.headerSize == kCoreHeaderBytes;
    const int64_t width = header.core ? int64_t(Little(info + 4, 2)) : int64_t(int32_t(Little(info + 4, 4)));
    const int64_t height = header.core ? int64_t(Little(info + 6, 2)) : int64_t(int32_t(Little(info + 8, 4)));
    header.bits = int(Little(info + (header.core ? 10 : 14), 2));
    header.compression = header.core ? bmp::kRgb : Little(info + 16, 4);
    header.colorsUsed = header.core ? 0 : Little(info + 32, 4);
    header.topDown = height < 0;
    const int64_t rows = header.topDown ? -height : height;
    if (width <= 0 || rows <= 0)
        ReaderError("BMP", "Wrong format", file);
    if (TooLarge(uint64_t(width), uint64_t(rows), limits))
        ReaderError("BMP", "Wrong size", file);
    header.width = uint32_t(width);
    header.height = uint32_t(rows);
    if (!Taken(header))
        ReaderError("BMP", "Wrong format", file);
    ReadMasks(file, info, header);
    return header;
}

// The palette, as many entries as the header says (all 2^bits where it says 0) and as fit before
// the pixels: OS/2 1.x files hold only those they use. An index past its end is the grey of its
// own value, as in Pillow. An offset of 0 or of the header's end is a writer's slip that Pillow
// reads past: the palette is what the header says, and the pixels follow it.
std::vector<CColor> ReadPalette(FileHandle* file, BmpHeader& header)
{
    std::vector<CColor> palette;
    if (!Paletted(header))
        return palette;
    const uint32_t most = 1u << header.bits;
    const int entryBytes = header.core ? 3 : 4;
    const uint32_t said = header.colorsUsed == 0 || header.colorsUsed > most ? most : header.colorsUsed;
    if (header.offset == 0 || header.offset == header.taken)
        header.offset = uint32_t(header.taken + uint64_t(said) * entryBytes);
    const uint64_t room = header.offset > header.taken ? (header.offset - header.taken) / entryBytes : 0;
    const uint32_t entries = uint32_t(std::min<uint64_t>(said, room));
    for (uint32_t k = 0; k < entries; ++k)
    {
        uint8_t entry[4];
        gFile.Read(file, entry, entryBytes);
        palette.push_back(CColor(entry[2], entry[1], entry[0]));
    }
    header.taken += uint64_t(entries) * entryBytes;
    for (uint32_t k = entries; k < most; ++k)
        palette.push_back(CColor(uint8_t(k), uint8_t(k), uint8_t(k)));
    return palette;
}

// Rows of raw pixels as they are read, in the file's order, into the row store: memory follows the
// pixels read.
void ReadRows(FileHandle* file, const BmpHeader& header, const std::vector<CColor>& palette, CRowStore& store)
{
    const size_t width = header.width;
    const int bits = header.bits;
    const Field red(header.masks[0]), green(header.masks[1]), blue(header.masks[2]), alpha(header.masks[3]);
    const size_t rowBytes = (width * bits + 31) / 32 * 4;
    std::vector<uint8_t> row(rowBytes);
    for (size_t y = 0; y < header.height; ++y)
    {
        gFile.Read(file, row.data(), int(rowBytes));
        store.StartBlock(1);
        CColor* out = store.BlockRow(0);
        for (size_t x = 0; x < width; ++x)
        {
            if (!palette.empty())
            {
                const size_t bit = x * bits;
                const uint32_t index = row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                out[x] = palette[index];
            }
            else if (bits == 24)
                out[x] = CColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            else
            {
                const uint32_t pixel = Little(row.data() + x * (bits / 8), bits / 8);
                out[x] = CColor(red.Of(pixel), green.Of(pixel), blue.Of(pixel), alpha.bits ? alpha.Of(pixel) : 255);
            }
        }
        store.FinishBlock();
    }
}

} // namespace

Image LoadBmp(FileHandle* file, const LoadLimits& limits)
{
    BmpHeader header = ReadHeader(file, limits);
    const std::vector<CColor> palette = ReadPalette(file, header);
    if (header.offset < header.taken)
        ReaderError("BMP", "Wrong format", file);
    gFile.Skip(file, int32_t(std::min<uint64_t>(header.offset - header.taken, INT32_MAX)));
    try
    {
        // Bottom-up rows come last row first.
        RowOrder order;
        order.bottomUp = !header.topDown;
        CRowStore store(int(header.width), int(header.height), order, CRowStore::kMakeImageOnceEnoughRead,
                        limits.bytes);
        if (RunLength(header))
            ReadRunLength(file, header.width, header.height, header.compression == bmp::kRunLength4, palette, store);
        else
            ReadRows(file, header, palette, store);
        return Image(store.TakeImage(), int(header.width), int(header.height));
    }
    catch (const std::bad_alloc&)
    {
        ReaderError("BMP", "Out of memory", file);
    }
}
