// SPDX-License-Identifier: Zlib
// The TGA reader's row store: blocks of rows kept until enough of the image has come, then put in
// place by the origin bits.
#include "image/TgaRowStore.h"

#include "io/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// An image of up to kSmallImagePixels is made now. A larger one is made only when the image and
// the rows kept are at most four times the delivered pixels: once 1 / kShownShare of it has come
// where the file showed it before (nothing is kept), or 1 / kKeptShare where the rows were kept.
constexpr uint64_t kSmallImagePixels = uint64_t(1) << 19; // 2 MiB of colour
constexpr uint64_t kShownShare = 4;
constexpr uint64_t kKeptShare = 3;

} // namespace

CRowStore::CRowStore(const TgaHeader& header, Start start)
    : width(header.width), height(header.height), rightToLeft(header.rightToLeft != 0), bottomUp(header.bottomUp != 0),
      pixelCount(uint64_t(width) * height), placed(0), rows(0)
{
    MakeImageIfEnoughCame(start == kMakeImageNow ? pixelCount : 0);
}

bool CRowStore::IsLarge(uint64_t pixelCount) { return pixelCount > kSmallImagePixels; }

uint64_t CRowStore::PixelsToShow(uint64_t pixelCount) { return (pixelCount + kShownShare - 1) / kShownShare; }

int CRowStore::StartBlock(int wanted)
{
    rows = std::min(wanted, height - placed);
    const size_t rowBytes = size_t(width) * sizeof(CColor);
    if (image || size_t(placed + rows) * rowBytes <= kept.Size())
        return rows;
    // Room for twice what is kept, so that the region grows a few times in all; its pages beyond
    // the rows take no memory until they are written.
    kept.Reserve(std::max(size_t(placed + rows), 2 * (kept.Size() / rowBytes)) * rowBytes);
    return rows;
}

void CRowStore::PlaceWholeBlock()
{
    CColor* first = WholeBlock();
    for (int top = 0, bottom = rows - 1; bottomUp && image && top < bottom; ++top, --bottom)
        std::swap_ranges(first + size_t(top) * width, first + size_t(top + 1) * width, first + size_t(bottom) * width);
}

void CRowStore::FinishBlock()
{
    for (int k = 0; rightToLeft && k < rows; ++k)
        std::reverse(BlockRow(k), BlockRow(k) + width);
    placed += rows;
    if (!image)
        MakeImageIfEnoughCame(uint64_t(placed) * width);
}

CColor* CRowStore::TakeImage()
{
    MakeImageIfEnoughCame(pixelCount);
    return image.release();
}

void CRowStore::MakeImageIfEnoughCame(uint64_t delivered)
{
    if (image || pixelCount > std::max(kSmallImagePixels, kKeptShare * delivered))
        return;
    image.reset(new CColor[pixelCount]);
    const size_t rowBytes = size_t(width) * sizeof(CColor);
    const CColor* rowsKept = static_cast<const CColor*>(kept.Data());
    if (!bottomUp && placed > 0)
        std::memcpy(static_cast<void*>(image.get()), rowsKept, size_t(placed) * rowBytes);
    for (int fileRow = 0; bottomUp && fileRow < placed; ++fileRow)
        std::memcpy(static_cast<void*>(image.get() + size_t(height - 1 - fileRow) * width),
                    rowsKept + size_t(fileRow) * width, rowBytes);
    kept.Release();
}
