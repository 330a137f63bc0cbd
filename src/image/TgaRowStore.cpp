// The TGA reader's row store: blocks of rows kept until the file has earned its image, then put in
// place by the origin bits.
#include "image/TgaRowStore.h"

#include <algorithm>
#include <cstring>

namespace {

// An image of up to kTrustedPixels is made at once. A larger one is made only when the file has
// delivered at least 1 / kTrustRatio of its pixels; until then the rows gather in blocks.
constexpr uint64_t kTrustedPixels = uint64_t(1) << 19; // 2 MiB of colour
constexpr uint64_t kTrustRatio = 8;

} // namespace

CRowStore::CRowStore(const TgaHeader& header, uint64_t assured)
    : width(header.width), height(header.height), rightToLeft(header.rightToLeft != 0), bottomUp(header.bottomUp != 0),
      pixelCount(uint64_t(width) * height), placed(0), rows(0), block(nullptr)
{
    MakeImageIfTrusted(assured);
}

int CRowStore::StartBlock(int wanted)
{
    rows = image ? wanted : std::min(wanted, std::max(1, placed));
    if (image)
        return rows;
    staged.push_back({std::unique_ptr<CColor[]>(new CColor[size_t(rows) * width]), rows});
    block = staged.back().pixels.get();
    return rows;
}

void CRowStore::OrderOneGo()
{
    CColor* first = OneGo();
    for (int top = 0, bottom = rows - 1; bottomUp && image && top < bottom; ++top, --bottom)
        std::swap_ranges(first + size_t(top) * width, first + size_t(top + 1) * width, first + size_t(bottom) * width);
}

void CRowStore::FinishBlock()
{
    for (int k = 0; rightToLeft && k < rows; ++k)
        std::reverse(BlockRow(k), BlockRow(k) + width);
    placed += rows;
    if (!image)
        MakeImageIfTrusted(uint64_t(placed) * width);
}

CColor* CRowStore::TakeImage()
{
    MakeImageIfTrusted(pixelCount);
    return image.release();
}

void CRowStore::MakeImageIfTrusted(uint64_t delivered)
{
    if (image || pixelCount > std::max(kTrustedPixels, kTrustRatio * delivered))
        return;
    image.reset(new CColor[pixelCount]);
    int fileRow = 0;
    for (Block& kept : staged)
    {
        for (int k = 0; k < kept.rows; ++k, ++fileRow)
        {
            const int target = bottomUp ? height - 1 - fileRow : fileRow;
            std::memcpy(static_cast<void*>(image.get() + size_t(target) * width), kept.pixels.get() + size_t(k) * width,
                        size_t(width) * sizeof(CColor));
        }
        kept.pixels.reset(); // freed as it is copied: the peak is the image and one block
    }
    staged.clear();
}
