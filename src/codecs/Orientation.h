// SPDX-License-Identifier: Zlib
// The orientation that a camera records in a photo's EXIF block, and how the rows of the photo lie
// in it upright, for the JPEG reader.
#pragma once

#include <cstdint>
#include <vector>

// As image/RowStore.h declares it, which the tests of the orientation alone need not see.
struct RowOrder;

// The orientation in an EXIF block (a JPEG's APP1 segment after its length, "Exif\0\0" first): 1
// upright, 2 to 8 the flips and quarter turns of the TIFF tag 0x0112; 1 where there is none or
// the block cannot say, wherever its offsets point.
int ExifOrientation(const std::vector<uint8_t>& exif);

// How the rows that the photo stores, top first, lie in it upright from orientation: flipped for 2
// to 4, columns for 5 to 8.
RowOrder UprightOrder(int orientation);
