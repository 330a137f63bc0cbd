// SPDX-License-Identifier: Zlib
// The row store: where a decoder's rows go, for TGA, PNG, JPEG and BMP alike. They arrive in file
// order, in blocks of rows; the store alone knows where each lies in the image. Memory follows the
// pixels read, not what the header claims or the file's size promises (a file may shrink while it
// is read). Until enough are read, the rows are kept one after another in a region that grows
// with them, and put in place once the image is allocated; later rows are decoded straight into it.
#pragma once

#include "base/Memory.h"
#include <zorv/CColor.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// How the rows of a file lie in its image.
struct RowOrder
{
    // A row's pixels run from the right (or, in a column, from the bottom).
    bool rightToLeft = false;
    // The rows come from the bottom up (or, as columns, from the right).
    bool bottomUp = false;
    // Each row of the file is a column of the image, as a photo taken on its side stores it.
    bool columns = false;
    // PNG's Adam7: seven passes, each an image of every eighth, fourth or second pixel across and
    // down; a row of a pass holds those of one image row.
    bool interlaced = false;
};

class CRowStore
{
  public:
    enum Start
    {
        // The file holds PixelsToReadAhead of a large image, which the decoder has read ahead and
        // sought back from: the image is allocated now.
        kMakeImageNow,
        // The rows are kept until enough are read (a small image is allocated now all the same).
        kMakeImageOnceEnoughRead,
    };
    // The rows of a file of width x height pixels (the image is height x width where its rows
    // are columns). Throws std::bad_alloc where memory runs out, as every call may, and where the
    // image and the rows kept would take more than mostBytes (0: no limit but memory's).
    CRowStore(int width, int height, RowOrder order, Start start, uint64_t mostBytes = 0);
    CRowStore(const CRowStore&) = delete;
    CRowStore& operator=(const CRowStore&) = delete;

    // Whether an image of pixelCount pixels is so large that a seekable file is read ahead by
    // PixelsToReadAhead of them before the image is allocated.
    static bool IsLarge(uint64_t pixelCount);
    static uint64_t PixelsToReadAhead(uint64_t pixelCount);

    int ImageWidth() const { return order.columns ? height : width; }
    int ImageHeight() const { return order.columns ? width : height; }

    // Starts a block of the next rows of the file: wanted of them, or fewer where the file is at
    // its end (one, where it is interlaced); returns how many.
    int StartBlock(int wanted);

    // Where the block's k-th row goes, its pixels in file order, one after another. An interlaced
    // row is a whole row of the image instead, of which only its pass's pixels are written: the
    // others may be anything, and are left as they are.
    CColor* BlockRow(int k) const
    {
        if (stage == kKept && !order.interlaced)
            return static_cast<CColor*>(kept.Data()) + keptPixels + size_t(k) * width;
        if (stage == kKept || order.columns)
            return scratch.get() + size_t(k) * width;
        const int row = order.interlaced ? PassRowInImage(placed)
                        : order.bottomUp ? height - 1 - placed - k
                                         : placed + k;
        return image.get() + size_t(row) * width;
    }

    // The memory of the block's rows as one stretch, for a reader that fills them all at once, in
    // file order; PlaceWholeBlock then puts each of them where BlockRow says.
    CColor* WholeBlock() const { return stage == kMade && IsFlipped() ? BlockRow(rows - 1) : BlockRow(0); }
    void PlaceWholeBlock();

    // The block's rows hold their pixels: puts them in place, and counts them read.
    void FinishBlock();

    // The whole image, once every row is placed, top row first; the caller owns it.
    CColor* TakeImage();

  private:
    enum Stage
    {
        kKept,
        kMade,
    };
    // Where one row of the file goes: its count pixels to start, start + step, ... of the image.
    struct Place
    {
        size_t start;
        ptrdiff_t step;
        size_t count;
    };
    Place PlaceOf(int fileRow) const;
    // Rows of the image that come bottom-up straight into it, whose block runs backwards.
    bool IsFlipped() const { return order.bottomUp && !order.columns && !order.interlaced; }
    // The pass of an interlaced row of the file, and the row of the image that it is of.
    int PassOf(int fileRow) const;
    int PassRowInImage(int fileRow) const;
    // Puts count rows of the file from fileRow on, held one after another from rowsFrom, in place;
    // returns where the rows held end.
    const CColor* PlaceRows(const CColor* rowsFrom, int fileRow, int count);
    // Room in the rows kept for pixels in all.
    void KeepRoom(size_t pixels);
    // Throws std::bad_alloc where bytes are more than mostBytes.
    void Afford(uint64_t bytes) const;
    void MakeImageIfEnoughRead(uint64_t read);

    const int width;
    const int height;
    const RowOrder order;
    const uint64_t pixelCount;
    const uint64_t mostBytes;
    Stage stage;
    int fileRows; // rows in the file: height, or the passes' rows
    // Where interlaced, the file's first row of each pass, and the rows' end after the last.
    int passStart[8];
    int placed; // rows of the file before the current block
    int rows;   // rows of the current block
    uint64_t pixelsRead;
    size_t keptPixels;
    // Its colours are not set first: each is written before the image is taken.
    std::unique_ptr<CColor[]> image;
    // Where rows are decoded before they are put in place, where that is not the image's row:
    // an interlaced row before the image is made, a block of columns after.
    std::unique_ptr<CColor[]> scratch;
    size_t scratchPixels;
    // The rows kept until the image is made, in file order (an interlaced row holds its pass's
    // pixels alone). Its storage is not set to a colour first: every pixel of a row is written
    // before it is read.
    memory::CRegion kept;
};
