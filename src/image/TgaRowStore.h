// Where the TGA reader's decoded rows go. They arrive in file order, in blocks of rows; the store
// alone knows the origin bits. Memory follows what the file delivers, not what its header claims:
// until the file has shown that it can fill the image, each block is kept as it comes, and copied
// into place once the image is made.
#pragma once

#include "image/CTga.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CRowStore
{
  public:
    // assured: the pixels the file is known to hold already.
    CRowStore(const TgaHeader& header, uint64_t assured);

    // Starts a block of the next rows of the file, at most wanted; returns how many. Kept blocks
    // grow with what has come, so that a file that stops early has cost little.
    int StartBlock(int wanted);

    // Where the block's k-th row goes.
    CColor* BlockRow(int k) const
    {
        if (!image)
            return block + size_t(k) * width;
        const int fileRow = placed + k;
        return image.get() + size_t(bottomUp ? height - 1 - fileRow : fileRow) * width;
    }

    // The block's rows as one stretch of memory, for a reader that fills them in one go, in file
    // order; OrderOneGo then puts each of them where BlockRow says.
    CColor* OneGo() const { return bottomUp && image ? BlockRow(rows - 1) : BlockRow(0); }
    void OrderOneGo();

    // The block's rows hold their pixels in file order: mirrors them where the file runs right to
    // left, and counts them delivered.
    void FinishBlock();

    // The whole image, once every row is placed; the caller owns it.
    CColor* TakeImage();

  private:
    void MakeImageIfTrusted(uint64_t delivered);

    const int width;
    const int height;
    const bool rightToLeft;
    const bool bottomUp;
    const uint64_t pixelCount;
    int placed; // rows of the file before the current block
    int rows;   // rows of the current block
    CColor* block;
    std::unique_ptr<CColor[]> image;
    // The blocks kept until the image is made, in file order.
    struct Block
    {
        std::unique_ptr<CColor[]> pixels;
        int rows;
    };
    std::vector<Block> staged;
};
