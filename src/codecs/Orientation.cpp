// SPDX-License-Identifier: Zlib
// A photo's EXIF orientation, read from the TIFF structure inside its APP1 segment with every
// offset checked, and the order in which the photo's rows lie in it upright.
#include "codecs/Orientation.h"

#include "base/ByteOrder.h"
#include "image/RowStore.h"

#include <algorithm>
#include <cstddef>

int ExifOrientation(const std::vector<uint8_t>& exif)
{
    const uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (exif.size() < 14 || !std::equal(kHeader, kHeader + sizeof kHeader, exif.begin()))
        return 1;
    const uint8_t* tiff = exif.data() + sizeof kHeader;
    // The block's offsets go up to 2^32 - 1: they are added up in 64 bits, so that none wraps
    // past the end where size_t has 32 (WebAssembly) and points back into the block.
    const uint64_t size = exif.size() - sizeof kHeader;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    // A value past the block's end reads as 0, which no offset or tag of use has.
    auto read = [&](uint64_t at, int bytes) -> uint32_t {
        if (at + bytes > size)
            return 0;
        return uint32_t(little ? ReadLittle(tiff + at, bytes) : ReadBig(tiff + at, bytes));
    };
    auto u16 = [&](uint64_t at) { return read(at, 2); };
    auto u32 = [&](uint64_t at) { return read(at, 4); };
    const uint64_t ifd = u32(4);
    const unsigned entries = u16(ifd);
    for (unsigned k = 0; k < entries; ++k)
    {
        const uint64_t entry = ifd + 2 + 12 * uint64_t(k);
        if (entry + 12 > size)
            break;
        if (u16(entry) == 0x0112)
        {
            const unsigned value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

RowOrder UprightOrder(int orientation)
{
    // Stored pixel (x, y) of a photo of width x height stands upright at: 2 (width - 1 - x, y);
    // 3 (width - 1 - x, height - 1 - y); 4 (x, height - 1 - y); 5 (y, x); 6 (height - 1 - y, x);
    // 7 (height - 1 - y, width - 1 - x); 8 (y, width - 1 - x).
    RowOrder order;
    order.columns = orientation >= 5 && orientation <= 8;
    order.rightToLeft = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    order.bottomUp = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    return order;
}
