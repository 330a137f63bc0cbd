// SPDX-License-Identifier: Zlib
// Windows bitmaps, read as Pillow reads them: the core, info, OS/2 and version 4 and 5 headers;
// 1, 4 and 8 bits through a palette, 16 bits of 5-5-5 or of the header's masks, 24 bits, and 32
// bits whose fourth byte is alpha only where the masks of a version 4 or 5 header say so; rows
// bottom-up, or top-down where the height is negative. Run-length encoded bitmaps are refused.
#include "Readers.h"

#include <zorv/CTga.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3;

uint32_t Little(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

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

} // namespace

Image LoadBmp(FileHandle* file)
{
    auto refuse = [&](const char* message) { PictureError("BMP", message, file); };
    uint8_t head[14 + 124];
    gFile.Read(file, head, 14 + 4);
    const uint32_t offset = Little(head + 10, 4);
    const uint32_t headerSize = Little(head + 14, 4);
    if (headerSize != 12 && headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124)
        refuse("Wrong format");
    gFile.Read(file, head + 18, int(headerSize) - 4);
    const uint8_t* info = head + 14;
    const bool core = headerSize == 12;
    const int64_t width = core ? int64_t(Little(info + 4, 2)) : int64_t(int32_t(Little(info + 4, 4)));
    const int64_t signedHeight = core ? int64_t(Little(info + 6, 2)) : int64_t(int32_t(Little(info + 8, 4)));
    const int bits = int(Little(info + (core ? 10 : 14), 2));
    const uint32_t compression = core ? kRgb : Little(info + 16, 4);
    const uint32_t colorsUsed = core ? 0 : Little(info + 32, 4);
    const bool topDown = signedHeight < 0;
    const int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0 || width > tga::kMaxSize || height > tga::kMaxSize)
        refuse(width <= 0 || height <= 0 ? "Wrong format" : "Wrong size");
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    if (!(paletted || bits == 16 || bits == 24 || bits == 32) ||
        !(compression == kRgb || (compression == kBitfields && (bits == 16 || bits == 32))))
        refuse("Wrong format");
    size_t taken = 14 + headerSize;

    // The masks: in a version 4 or 5 header, alpha's too; after an info header, red, green and blue.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (bits == 16)
    {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
    if (compression == kBitfields)
    {
        if (headerSize >= 108)
            for (int k = 0; k < 4; ++k)
                masks[k] = Little(info + 40 + 4 * k, 4);
        else
        {
            uint8_t more[12];
            gFile.Read(file, more, 12);
            taken += 12;
            for (int k = 0; k < 3; ++k)
                masks[k] = Little(more + 4 * k, 4);
        }
    }
    const Field red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    // The palette; an index past its end is the grey of its own value.
    std::vector<CColor> palette;
    if (paletted)
    {
        const uint32_t most = 1u << bits;
        const uint32_t entries = colorsUsed == 0 || colorsUsed > most ? most : colorsUsed;
        const int entryBytes = core ? 3 : 4;
        for (uint32_t k = 0; k < entries; ++k)
        {
            uint8_t entry[4];
            gFile.Read(file, entry, entryBytes);
            palette.push_back(CColor(entry[2], entry[1], entry[0]));
        }
        taken += size_t(entries) * entryBytes;
        for (uint32_t k = entries; k < most; ++k)
            palette.push_back(CColor(uint8_t(k), uint8_t(k), uint8_t(k)));
    }
    if (offset < taken)
        refuse("Wrong format");
    gFile.Skip(file, int32_t(std::min<uint64_t>(offset - taken, INT32_MAX)));

    // Rows as they come, then the picture: memory follows what the file delivers.
    const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    std::vector<uint8_t> row(rowBytes);
    std::vector<CColor> rows;
    Image picture;
    try
    {
        for (int64_t y = 0; y < height; ++y)
        {
            gFile.Read(file, row.data(), int(rowBytes));
            rows.resize(size_t(y + 1) * size_t(width));
            CColor* out = rows.data() + size_t(y) * size_t(width);
            for (int64_t x = 0; x < width; ++x)
            {
                if (paletted)
                {
                    const size_t bit = size_t(x) * bits;
                    const uint32_t index = row[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                    out[x] = palette[index];
                    continue;
                }
                if (bits == 24)
                {
                    const uint8_t* p = row.data() + 3 * x;
                    out[x] = CColor(p[2], p[1], p[0]);
                    continue;
                }
                const uint32_t pixel = Little(row.data() + x * (bits / 8), bits / 8);
                out[x] = CColor(red.Of(pixel), green.Of(pixel), blue.Of(pixel), alpha.bits ? alpha.Of(pixel) : 255);
            }
        }
        picture.pixels.reset(new CColor[rows.size()]);
    }
    catch (const std::bad_alloc&)
    {
        refuse("Out of memory");
    }
    // Bottom-up rows come last row first.
    for (int64_t y = 0; y < height; ++y)
        std::copy_n(rows.data() + size_t(topDown ? y : height - 1 - y) * size_t(width), size_t(width),
                    picture.pixels.get() + size_t(y) * size_t(width));
    picture.width = int(width);
    picture.height = int(height);
    return picture;
}
