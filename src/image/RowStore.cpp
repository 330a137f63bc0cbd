// SPDX-License-Identifier: Zlib
// The decoders' row store: blocks of rows kept until enough of the image has been read, then put
// in place by the file's row order, and later ones decoded straight into the image.
#include "image/RowStore.h"

#include "base/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// An image of up to kSmallImagePixels is allocated at once. A larger one is allocated only when it
// and the rows kept take at most four times the pixels read. That is once 1 / kReadAheadShare of it
// has been read ahead (nothing is kept), or 1 / kKeptShare where the rows were kept. The image and
// the rows kept then take 4 / 3 of the image at most.
constexpr uint64_t kSmallImagePixels = uint64_t(1) << 19; // 2 MiB of colour
constexpr uint64_t kReadAheadShare = 4;
constexpr uint64_t kKeptShare = 3;

// Adam7's passes: the first column and row of each, and the steps across and down.
constexpr int kPasses = 7;
constexpr int kPassX[kPasses] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassY[kPasses] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassStepX[kPasses] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassStepY[kPasses] = {8, 8, 8, 4, 4, 2, 2};

// An image whose colours are not set first: every pixel is written once its rows are placed, and a
// fill beforehand would write the image twice, a third of a large load's memory traffic. delete[]
// frees it as it frees new CColor[count]: CColor's destructor is trivial and its operator delete[]
// takes no size, so no array cookie lies before the first colour.
CColor* NewUnfilledImage(uint64_t count)
{
    static_assert(std::is_trivially_destructible<CColor>::value, "delete[] must only free the colours");
    if (count > SIZE_MAX / sizeof(CColor))
        throw std::bad_alloc();
    return static_cast<CColor*>(CColor::operator new[](size_t(count) * sizeof(CColor)));
}

// Pixels of a pass in a line of size pixels that it starts at first of, every step.
int PassCount(int size, int first, int step) { return size > first ? (size - first + step - 1) / step : 0; }

// Columns are put in place this many at a time, so that each row of the image takes a stretch of
// pixels from each group, not a pixel (a group is the 64 bytes of a cache line).
constexpr int kColumnGroup = 16;

} // namespace

CRowStore::CRowStore(int width, int height, RowOrder order, Start start, uint64_t mostBytes)
    : width(width), height(height), order(order), pixelCount(uint64_t(width) * height), mostBytes(mostBytes),
      stage(kKept), fileRows(height), placed(0), rows(0), pixelsRead(0), keptPixels(0), scratchPixels(0)
{
    if (order.interlaced)
    {
        // A pass with no pixels across has no rows: libpng passes over it.
        passStart[0] = 0;
        for (int pass = 0; pass < kPasses; ++pass)
        {
            const bool across = PassCount(width, kPassX[pass], kPassStepX[pass]) > 0;
            passStart[pass + 1] = passStart[pass] + (across ? PassCount(height, kPassY[pass], kPassStepY[pass]) : 0);
        }
        fileRows = passStart[kPasses];
    }
    MakeImageIfEnoughRead(start == kMakeImageNow ? pixelCount : 0);
}

bool CRowStore::IsLarge(uint64_t pixelCount) { return pixelCount > kSmallImagePixels; }

uint64_t CRowStore::PixelsToReadAhead(uint64_t pixelCount)
{
    return (pixelCount + kReadAheadShare - 1) / kReadAheadShare;
}

int CRowStore::PassOf(int fileRow) const
{
    int pass = 0;
    while (fileRow >= passStart[pass + 1])
        ++pass;
    return pass;
}

int CRowStore::PassRowInImage(int fileRow) const
{
    const int pass = PassOf(fileRow);
    return kPassY[pass] + (fileRow - passStart[pass]) * kPassStepY[pass];
}

CRowStore::Place CRowStore::PlaceOf(int fileRow) const
{
    if (order.interlaced)
    {
        const int pass = PassOf(fileRow);
        const size_t row = size_t(PassRowInImage(fileRow));
        return {row * width + kPassX[pass], kPassStepX[pass], size_t(PassCount(width, kPassX[pass], kPassStepX[pass]))};
    }
    const size_t line = size_t(order.bottomUp ? height - 1 - fileRow : fileRow);
    if (order.columns)
    {
        // The image is height pixels wide: the row is the column line, its first pixel at the
        // top, or at the bottom where it runs the other way.
        const ptrdiff_t down = ptrdiff_t(height);
        return {(order.rightToLeft ? size_t(width - 1) * height : 0) + line, order.rightToLeft ? -down : down,
                size_t(width)};
    }
    return {line * width + (order.rightToLeft ? width - 1 : 0), order.rightToLeft ? -1 : 1, size_t(width)};
}

int CRowStore::StartBlock(int wanted)
{
    rows = std::min(order.interlaced ? 1 : wanted, fileRows - placed);
    const size_t blockPixels = size_t(rows) * width;
    if (stage == kKept && !order.interlaced)
        KeepRoom(keptPixels + blockPixels);
    // An interlaced row is kept by its pass's pixels alone, which FinishBlock takes from a whole
    // row; a block of columns goes into place from a block of rows.
    const bool scratched = stage == kKept ? order.interlaced : order.columns;
    if (scratched && scratchPixels < blockPixels)
    {
        scratch.reset();
        scratch.reset(new CColor[blockPixels]);
        scratchPixels = blockPixels;
    }
    return rows;
}

void CRowStore::KeepRoom(size_t pixels)
{
    const size_t bytes = pixels * sizeof(CColor);
    if (bytes <= kept.Size())
        return;
    // Room for twice what is kept, so that the region grows a few times in all, but never for more
    // than are kept before the image is made: where the region is the allocator's, all of it
    // takes memory.
    const size_t most = (size_t((pixelCount + kKeptShare - 1) / kKeptShare) + size_t(rows) * width) * sizeof(CColor);
    const size_t reserved = std::max(bytes, std::min(2 * kept.Size(), most));
    Afford(reserved);
    kept.Reserve(reserved);
}

void CRowStore::Afford(uint64_t bytes) const
{
    if (mostBytes != 0 && bytes > mostBytes)
        throw std::bad_alloc();
}

void CRowStore::PlaceWholeBlock()
{
    if (stage != kMade || !IsFlipped())
        return;
    CColor* first = WholeBlock();
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(first + size_t(top) * width, first + size_t(top + 1) * width, first + size_t(bottom) * width);
}

void CRowStore::FinishBlock()
{
    uint64_t read = 0;
    if (stage == kKept && order.interlaced)
    {
        const Place place = PlaceOf(placed);
        KeepRoom(keptPixels + place.count);
        const CColor* from = scratch.get() + place.start % width;
        CColor* to = static_cast<CColor*>(kept.Data()) + keptPixels;
        for (size_t k = 0; k < place.count; ++k)
            to[k] = from[k * place.step];
        read = place.count;
        keptPixels += place.count;
    }
    else if (order.interlaced)
        read = PlaceOf(placed).count;
    else
    {
        read = uint64_t(rows) * width;
        if (stage == kKept)
            keptPixels += size_t(read);
        else if (order.columns)
            PlaceRows(scratch.get(), placed, rows);
        else
            for (int k = 0; order.rightToLeft && k < rows; ++k)
                std::reverse(BlockRow(k), BlockRow(k) + width);
    }
    placed += rows;
    pixelsRead += read;
    if (stage == kKept)
        MakeImageIfEnoughRead(pixelsRead);
}

CColor* CRowStore::TakeImage()
{
    MakeImageIfEnoughRead(pixelCount);
    return image.release();
}

const CColor* CRowStore::PlaceRows(const CColor* rowsFrom, int fileRow, int count)
{
    if (order.columns)
    {
        // Rows of the file side by side in the image: row by row of the image, a pixel of each.
        for (int group = 0; group < count; group += kColumnGroup)
        {
            const int columns = std::min(kColumnGroup, count - group);
            const Place first = PlaceOf(fileRow + group);
            const ptrdiff_t across =
                columns > 1 ? ptrdiff_t(PlaceOf(fileRow + group + 1).start) - ptrdiff_t(first.start) : 1;
            const CColor* from = rowsFrom + size_t(group) * width;
            for (size_t x = 0; x < size_t(width); ++x)
            {
                CColor* to = image.get() + ptrdiff_t(first.start) + ptrdiff_t(x) * first.step;
                for (int k = 0; k < columns; ++k)
                    to[k * across] = from[size_t(k) * width + x];
            }
        }
        return rowsFrom + size_t(count) * width;
    }
    for (int k = 0; k < count; ++k)
    {
        const Place place = PlaceOf(fileRow + k);
        CColor* to = image.get() + place.start;
        if (place.step == 1)
            std::memcpy(static_cast<void*>(to), rowsFrom, place.count * sizeof(CColor));
        else
            for (size_t x = 0; x < place.count; ++x)
                to[ptrdiff_t(x) * place.step] = rowsFrom[x];
        rowsFrom += place.count;
    }
    return rowsFrom;
}

void CRowStore::MakeImageIfEnoughRead(uint64_t read)
{
    if (stage == kMade || pixelCount > std::max(kSmallImagePixels, kKeptShare * read))
        return;
    // The image beside the rows kept, which it takes in before they go.
    Afford(pixelCount * sizeof(CColor) + kept.Size());
    image.reset(NewUnfilledImage(pixelCount));
    stage = kMade;
    const CColor* from = static_cast<const CColor*>(kept.Data());
    for (int first = 0; first < placed; first += kColumnGroup)
        from = PlaceRows(from, first, std::min(kColumnGroup, placed - first));
    kept.Release();
    keptPixels = 0;
    // Rows of the image go straight into it from now on.
    if (!order.columns)
    {
        scratch.reset();
        scratchPixels = 0;
    }
}
