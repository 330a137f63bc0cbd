// SPDX-License-Identifier: Zlib
// Where the TGA reader's decoded rows go. They arrive in file order, in blocks of rows; the store
// alone knows the origin bits. Memory follows the pixels the file has delivered, not what its
// header claims or its size promises (a file may shrink while it is read): until enough have
// come, the rows are kept one after another in a region that grows with them, and copied into
// place once the image is made.
#pragma once

#include "io/Memory.h"
#include <zorv/CTga.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class CRowStore
{
  public:
    enum Start
    {
        // The file has shown that it delivers PixelsToShow of a large image: it is made now.
        kMakeImageNow,
        // The rows are kept until enough have come (a small image is made now all the same).
        kMakeImageOnceEnoughCame,
    };
    CRowStore(const TgaHeader& header, Start start);

    // Whether an image of pixelCount pixels is so large that a file must show that it delivers
    // PixelsToShow of them before the image is made now.
    static bool IsLarge(uint64_t pixelCount);
    static uint64_t PixelsToShow(uint64_t pixelCount);

    // Starts a block of the next rows of the file: wanted of them, or fewer where the image is
    // at its end; returns how many.
    int StartBlock(int wanted);

    // Where the block's k-th row goes.
    CColor* BlockRow(int k) const
    {
        const int fileRow = placed + k;
        if (!image)
            return static_cast<CColor*>(kept.Data()) + size_t(fileRow) * width;
        return image.get() + size_t(bottomUp ? height - 1 - fileRow : fileRow) * width;
    }

    // The memory of the block's rows as one stretch, for a reader that fills them all at once, in
    // file order; PlaceWholeBlock then puts each of them where BlockRow says.
    CColor* WholeBlock() const { return bottomUp && image ? BlockRow(rows - 1) : BlockRow(0); }
    void PlaceWholeBlock();

    // The block's rows hold their pixels in file order: mirrors them where the file runs right to
    // left, and counts them delivered.
    void FinishBlock();

    // The whole image, once every row is placed; the caller owns it.
    CColor* TakeImage();

  private:
    void MakeImageIfEnoughCame(uint64_t delivered);

    const int width;
    const int height;
    const bool rightToLeft;
    const bool bottomUp;
    const uint64_t pixelCount;
    int placed; // rows of the file before the current block
    int rows;   // rows of the current block
    std::unique_ptr<CColor[]> image;
    // The rows kept until the image is made, in file order. Its storage is not set to a colour
    // first: every pixel of a row is written before it is read.
    memory::CRegion kept;
};
