// SPDX-License-Identifier: Zlib
// The orientation that a camera records in a photo's EXIF block, and the photo turned upright by
// it, for the JPEG reader.
#pragma once

#include <zorv/Image.h>

#include <cstdint>
#include <vector>

// The orientation in an EXIF block (a JPEG's APP1 segment after its length, "Exif\0\0" first): 1
// upright, 2 to 8 the flips and quarter turns of the TIFF tag 0x0112; 1 where there is none or
// the block cannot say, wherever its offsets point.
int ExifOrientation(const std::vector<uint8_t>& exif);

// The picture of width x height pixels, rows top first, as it stands upright from orientation:
// height x width for 5 to 8. Throws std::bad_alloc where memory runs out.
Image Upright(const std::vector<CColor>& pixels, int width, int height, int orientation);
