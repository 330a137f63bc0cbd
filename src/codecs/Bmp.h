// SPDX-License-Identifier: Zlib
// What the BMP reader's two files share: the numbers of the headers, and the run-length decoder
// that the reader of rows hands compressed bitmaps to.
#pragma once

#include "image/RowStore.h"
#include <zorv/CFile.h>

#include <cstdint>
#include <vector>

namespace bmp {

// The compression field's values that the reader takes.
constexpr uint32_t kRgb = 0, kRunLength8 = 1, kRunLength4 = 2, kBitfields = 3;

} // namespace bmp

// The rows of a run-length bitmap (RLE8, or RLE4 for fourBits) of width x height, from the file's
// next bytes, into the store in the file's order, each pixel the colour of its index in the
// palette (2^bits entries), as Pillow reads them: runs that pass a row's end are cut there,
// literal runs go on into the next row, the end of a line, of the image and a move (delta)
// leave index 0 behind them. An end of a line where a row has no pixel yet leaves the row empty,
// as ImageMagick reads it. An image that ends before all its pixels is refused, as one
// that claims many more pixels than its bytes could make. Throws std::bad_alloc where memory runs
// out.
void ReadRunLength(FileHandle* file, uint32_t width, uint32_t height, bool fourBits, const std::vector<CColor>& palette,
                   CRowStore& store);
